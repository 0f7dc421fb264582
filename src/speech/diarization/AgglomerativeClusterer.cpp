#include "speech/diarization/AgglomerativeClusterer.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vesk {

namespace {

// Distances between all pairs i < j, stored once.
class TriangularTable {
public:
    explicit TriangularTable(int n) : m_n(n), m_values(static_cast<std::size_t>(n) * (n - 1) / 2) {}
    float& at(int i, int j)
    {
        if (i > j)
            std::swap(i, j);
        // Row i starts after the rows 0…i-1, which hold n-1, n-2, … entries.
        const std::size_t row = static_cast<std::size_t>(i) * (2 * static_cast<std::size_t>(m_n) - i - 1) / 2;
        return m_values[row + static_cast<std::size_t>(j - i - 1)];
    }

private:
    int m_n;
    std::vector<float> m_values;
};

struct Merge {
    int a;
    int b;
    float distance;
};

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

}  // namespace

std::vector<int> AgglomerativeClusterer::cluster(int count, const std::vector<double>& weights,
                                                 const std::function<float(int, int)>& distance, float threshold,
                                                 std::optional<int> groupCount)
{
    const int n = count;
    if (n <= 0)
        return {};
    TriangularTable table(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            table.at(i, j) = distance(i, j);

    // Nearest-neighbour chain: follow nearest neighbours until two items are each other's nearest, merge them
    // (the merged group keeps the lower slot), update its distances by the weighted mean, and go on. For average
    // linkage the merges found this way are those of the plain greedy algorithm.
    std::vector<double> weight(weights);
    std::vector<char> active(static_cast<std::size_t>(n), 1);
    std::vector<int> chain;
    std::vector<Merge> merges;
    int remaining = n;
    while (remaining > 1) {
        if (chain.empty()) {
            for (int i = 0; i < n; ++i)
                if (active[static_cast<std::size_t>(i)]) {
                    chain.push_back(i);
                    break;
                }
        }
        const int top = chain.back();
        const int previous = chain.size() > 1 ? chain[chain.size() - 2] : -1;
        int nearest = -1;
        float best = std::numeric_limits<float>::infinity();
        if (previous >= 0) {
            // The previous link wins ties, which keeps the chain from cycling.
            nearest = previous;
            best = table.at(top, previous);
        }
        for (int k = 0; k < n; ++k) {
            if (k == top || !active[static_cast<std::size_t>(k)])
                continue;
            const float d = table.at(top, k);
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        if (nearest != previous) {
            chain.push_back(nearest);
            continue;
        }
        chain.pop_back();
        chain.pop_back();
        const int keep = std::min(top, previous);
        const int gone = std::max(top, previous);
        merges.push_back({keep, gone, best});
        const double wk = weight[static_cast<std::size_t>(keep)];
        const double wg = weight[static_cast<std::size_t>(gone)];
        const double total = wk + wg > 0 ? wk + wg : 1.0;
        for (int k = 0; k < n; ++k) {
            if (k == keep || k == gone || !active[static_cast<std::size_t>(k)])
                continue;
            const double blended = (wk * table.at(keep, k) + wg * table.at(gone, k)) / total;
            table.at(keep, k) = static_cast<float>(blended);
        }
        weight[static_cast<std::size_t>(keep)] = wk + wg;
        active[static_cast<std::size_t>(gone)] = 0;
        --remaining;
    }

    // Cut the tree: apply merges from the closest up, until the threshold or the wanted number of groups.
    std::stable_sort(merges.begin(), merges.end(), [](const Merge& x, const Merge& y) { return x.distance < y.distance; });
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    int groups = n;
    const int wanted = groupCount ? std::clamp(*groupCount, 1, n) : 1;
    for (const Merge& merge : merges) {
        if (groupCount ? groups <= wanted : merge.distance > threshold)
            break;
        const int ra = findRoot(parent, merge.a);
        const int rb = findRoot(parent, merge.b);
        if (ra != rb) {
            parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
            --groups;
        }
    }
    std::vector<int> labels(static_cast<std::size_t>(n), -1);
    std::vector<int> labelOfRoot(static_cast<std::size_t>(n), -1);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const int root = findRoot(parent, i);
        int& label = labelOfRoot[static_cast<std::size_t>(root)];
        if (label < 0)
            label = next++;
        labels[static_cast<std::size_t>(i)] = label;
    }
    return labels;
}

}  // namespace vesk
