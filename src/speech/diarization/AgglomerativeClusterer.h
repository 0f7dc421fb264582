#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// Average-linkage agglomerative clustering by a given distance. Every item carries a weight (its
// seconds of speech), and the distance between two groups is the weighted mean of the distances between their
// members. The whole merge tree is built with the nearest-neighbour chain (quadratic time, one triangular
// distance table), then cut: at the distance threshold, or at a given number of groups.
class AgglomerativeClusterer {
public:
    // Returns one group label per item, numbered 0, 1, … in the order of each group's first item.
    static std::vector<int> cluster(int count, const std::vector<double>& weights,
                                    const std::function<float(int, int)>& distance, float threshold,
                                    std::optional<int> groupCount = std::nullopt);
};

}  // namespace vesk
