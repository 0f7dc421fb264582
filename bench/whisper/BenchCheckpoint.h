#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vesk::bench {

// A random-weight checkpoint of a published variant's dimensions, installed as that variant's folder in a
// temporary models root and removed with the object.
class BenchCheckpoint {
public:
    BenchCheckpoint(int width, int layers, int heads, const char* variant);

    const QString& folder() const { return m_folder; }
    double weightBytes() const { return m_weightBytes; }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    double m_weightBytes = 0.0;
};

// small.en: 12 + 12 layers, width 768, 12 heads, 51864 tokens. Written once per process, on first use.
const BenchCheckpoint& smallEnCheckpoint();
// base.en: 6 + 6 layers, width 512, 8 heads, 51864 tokens.
const BenchCheckpoint& baseEnCheckpoint();

}  // namespace vesk::bench
