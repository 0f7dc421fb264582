#include "speech/whisper/Blas.h"

#include "speech/whisper/WhisperError.h"

#include <cblas.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace vesk::Blas {

namespace {

constexpr auto threadCountVariable = "OPENBLAS_NUM_THREADS";

struct Library {
    decltype(&cblas_sgemm) sgemm = nullptr;
    decltype(&cblas_sgemv) sgemv = nullptr;
    decltype(&openblas_set_num_threads) setThreads = nullptr;
    int (*shutdownThreads)() = nullptr;  // optional: ends the threads a larger count started
    char* (*coreName)() = nullptr;       // optional: the kernel family the library runs
    std::string failure;
};

template <typename Function>
void resolve(void* handle, const char* name, Function& function, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && failure.empty())
        failure = std::string("The BLAS library lacks ") + name + ".";
}

Library open()
{
    Library library;
    // The library reads its thread count once, as it initialises. The variable is put back afterwards so that
    // programs started from here see the user's own setting.
    const char* previous = std::getenv(threadCountVariable);
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv(threadCountVariable, "1", 1);
    void* handle = dlopen(VESK_OPENBLAS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (saved)
        setenv(threadCountVariable, saved->c_str(), 1);
    else
        unsetenv(threadCountVariable);
    if (!handle) {
        const char* error = dlerror();
        library.failure = std::string("The BLAS library could not be opened: ") + (error ? error : VESK_OPENBLAS_LIBRARY);
        return library;
    }
    resolve(handle, "cblas_sgemm", library.sgemm, library.failure);
    resolve(handle, "cblas_sgemv", library.sgemv, library.failure);
    resolve(handle, "openblas_set_num_threads", library.setThreads, library.failure);
    library.shutdownThreads = reinterpret_cast<int (*)()>(dlsym(handle, "blas_thread_shutdown_"));
    library.coreName = reinterpret_cast<char* (*)()>(dlsym(handle, "openblas_get_corename"));
    return library;
}

const Library& library()
{
    static const Library instance = open();
    return instance;
}

// Opened before main, while the process has a single thread, so that changing the environment races with nothing.
[[maybe_unused]] __attribute__((constructor)) void openEarly()
{
    library();
}

CBLAS_TRANSPOSE transpose(Transpose t)
{
    return t == Transpose::yes ? CblasTrans : CblasNoTrans;
}

}  // namespace

void load()
{
    if (!library().failure.empty())
        throw WhisperRecognitionError(QString::fromStdString(library().failure));
}

void gemm(Transpose b, int m, int n, int k, float alpha, const float* a, int lda, const float* bMatrix, int ldb, float beta,
          float* c, int ldc)
{
    library().sgemm(CblasRowMajor, CblasNoTrans, transpose(b), m, n, k, alpha, a, lda, bMatrix, ldb, beta, c, ldc);
}

void gemv(Transpose a, int rows, int columns, float alpha, const float* aMatrix, int lda, const float* x, float beta, float* y)
{
    library().sgemv(CblasRowMajor, transpose(a), rows, columns, alpha, aMatrix, lda, x, 1, beta, y, 1);
}

QString kernelName()
{
    load();
    const char* name = library().coreName ? library().coreName() : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

void setThreadCount(int threads)
{
    load();
    // Only a measurement ever asks for more than one; back at one, the threads it started are ended rather than
    // left to spin, so they cost nothing in the figures that follow.
    static std::mutex lock;
    static bool grown = false;
    std::lock_guard guard(lock);
    library().setThreads(threads);
    if (threads > 1) {
        grown = true;
    } else if (grown && library().shutdownThreads) {
        library().shutdownThreads();
        grown = false;
    }
}

}  // namespace vesk::Blas
