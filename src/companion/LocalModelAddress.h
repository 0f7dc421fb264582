#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// The address of the model server that writes meeting reviews. A transcript must not leave this computer through
// it, so only loopback hosts are accepted: 127.0.0.0/8, ::1 and "localhost".
class LocalModelAddress {
public:
    // Where Ollama listens unless told otherwise.
    static constexpr auto defaultAddress = "http://127.0.0.1:11434";

    // An accepted address, or the sentence why it is refused.
    struct Checked {
        std::optional<QUrl> url;
        QString refusal;
    };
    // Blank text stands for the default address.
    static Checked check(const QString& text);
    static bool isLoopbackHost(const QString& host);
};

}  // namespace vesk
