#pragma once

#include <QString>

namespace vesk::Blas {

// The few BLAS calls the recogniser makes, on row-major single-precision arrays.
//
// The library is opened by this code rather than linked: the threaded OpenBLAS starts its worker threads the moment
// it loads and lets them spin for a while, which a program that only might transcribe later must not do to a
// laptop's cores. Opened here with its thread count set to one beforehand, it starts none; every call then runs on
// the calling thread, and the compute pool provides the parallelism. (The serial build of the library is no way
// out: it is not safe to call from several threads at once, and the pool does exactly that.)

enum class Transpose { no, yes };

// c[m × n] = alpha · a[m × k] · op(b) + beta · c, with op(b) = b[k × n] or b[n × k]ᵀ.
void gemm(Transpose b, int m, int n, int k, float alpha, const float* a, int lda, const float* bMatrix, int ldb, float beta,
          float* c, int ldc);

// y = alpha · op(a) · x + beta · y, with a[rows × columns] and op(a) = a or aᵀ.
void gemv(Transpose a, int rows, int columns, float alpha, const float* aMatrix, int lda, const float* x, float beta, float* y);

// The library's own thread count for later calls (one unless a measurement wants the library's own rate).
void setThreadCount(int threads);

// The kernel family the library runs ("SkylakeX", "Haswell", …: its own choice for the processor, or the one the
// environment's OPENBLAS_CORETYPE names), or empty where the library does not say; for figures.
QString kernelName();

// Throws WhisperRecognitionError naming what failed when the library could not be opened.
void load();

}  // namespace vesk::Blas
