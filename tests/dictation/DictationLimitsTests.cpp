#include "core/Error.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "speech/WhisperTranscriptionError.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vesk;
using namespace std::chrono_literals;

TEST(DictationLimits, TimeOutsScaleWithTheTake)
{
    const struct {
        qint64 bytes;
        double estimate;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds watchdog;
    } cases[] = {
        {0, 15.0, 25s, 33s},            // an empty take
        {128000, 25.0, 25s, 33s},       // 4 s
        {127999, 24.9999, 25s, 33s},    // just below the 25-second estimate the watchdog keeps 33 s
        {960000, 90.0, 90s, 98s},       // 30 s
        {9600000, 765.0, 420s, 420s},   // the five-minute limit
        {4928000, 400.0, 400s, 408s},   // 154 s: the time-out follows the estimate up to its cap
        {5120000, 415.0, 415s, 420s},   // the watchdog reaches its cap first
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(DictationLimits::estimateSeconds(c.bytes), c.estimate, 0.001) << c.bytes;
        EXPECT_EQ(DictationLimits::transcriptionTimeout(c.bytes), c.timeout) << c.bytes;
        EXPECT_EQ(DictationLimits::watchdogDelay(c.bytes), c.watchdog) << c.bytes;
    }
}

TEST(DictationMessages, EngineFailuresByWhatTheySay)
{
    const struct {
        std::exception_ptr error;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(Error(QStringLiteral("Write failed: No Space Left On Device"))), DictationMessages::outOfDisk},
        {std::make_exception_ptr(std::runtime_error("NOT ENOUGH SPACE for the cache")), DictationMessages::outOfDisk},
        {std::make_exception_ptr(Error(QStringLiteral("MPSGraph could not compile"))), DictationMessages::corruptedCache},
        {std::make_exception_ptr(Error(QStringLiteral("e5BundleCache is damaged"))), DictationMessages::corruptedCache},
        {std::make_exception_ptr(Error(QStringLiteral("Cannot open input file weights.bin"))), DictationMessages::corruptedCache},
        {std::make_exception_ptr(Error(QStringLiteral("The Decoder Broke."))), QStringLiteral("Transcription failed: The Decoder Broke.")},
        {std::make_exception_ptr(WhisperTranscriptionError(WhisperTranscriptionError::modelNotInstalled)),
         QStringLiteral("Transcription failed: ") +
             WhisperTranscriptionError::descriptionOf(WhisperTranscriptionError::modelNotInstalled)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationMessages::transcriptionFailureMessage(c.error), c.message) << c.message.toStdString();
    EXPECT_EQ(DictationMessages::outOfDisk,
              QStringLiteral("Your computer is out of disk space. Free at least 5 GB, then quit and reopen Vesk Assistant."));
    // Here the card offers the switch, and it is the receiving applications that must start afresh.
    EXPECT_EQ(DictationMessages::allowAccessibility,
              QStringLiteral("This desktop\u2019s accessibility is off, so the text was not typed. Switch it on below; "
                             "apps started before that need a restart to receive text."));
}
