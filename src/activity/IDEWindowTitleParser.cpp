#include "activity/IDEWindowTitleParser.h"

#include <QHash>
#include <QSet>

namespace vesk::IDEWindowTitleParser {

namespace {

const QString separator = QStringLiteral(" - ");

const QSet<QString>& editorAppNames()
{
    static const QSet<QString> names{QStringLiteral("cursor"), QStringLiteral("visual studio code"),
                                     QStringLiteral("visual studio code - insiders"), QStringLiteral("vscodium"),
                                     QStringLiteral("code")};
    return names;
}

const QHash<QString, QString>& contextLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("settings"), QStringLiteral("Settings")},
        {QStringLiteral("keyboard shortcuts"), QStringLiteral("Keyboard Shortcuts")},
        {QStringLiteral("terminal"), QStringLiteral("Terminal")},
        {QStringLiteral("extensions"), QStringLiteral("Extensions")},
        {QStringLiteral("release notes"), QStringLiteral("Release Notes")},
        {QStringLiteral("welcome"), QStringLiteral("Welcome")},
        {QStringLiteral("getting started"), QStringLiteral("Getting Started")},
        {QStringLiteral("agent"), QStringLiteral("Agent")},
        {QStringLiteral("chat"), QStringLiteral("Chat")},
    };
    return labels;
}

QString unifiedSeparators(const QString& title)
{
    QString text = title;
    text.replace(QStringLiteral(" — "), separator);
    text.replace(QStringLiteral(" – "), separator);
    return text;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// An editor name that itself holds the separator ("Visual Studio Code - Insiders") would be cut in two by the
// split, so it is taken off the end of the title first. Returns the title without it, or none when the title does
// not end with such a name.
std::optional<QString> withoutSeparatedEditorName(const QString& title)
{
    const QString lower = title.toLower();
    for (const QString& name : editorAppNames()) {
        if (!name.contains(separator))
            continue;
        if (lower.trimmed() == name)
            return QString();
        if (lower.endsWith(separator + name))
            return title.left(title.size() - name.size() - separator.size());
    }
    return std::nullopt;
}

}  // namespace

bool isSupportedEditor(const QString& bundleID, const QString& appName)
{
    if (bundleID.startsWith(QLatin1StringView("com.todesktop.")) || bundleID.startsWith(QLatin1StringView("com.microsoft.VSCode"))
        || bundleID.startsWith(QLatin1StringView("com.vscodium")))
        return true;
    const QString name = appName.toLower();
    return name == QLatin1StringView("cursor") || name == QLatin1StringView("visual studio code")
        || name == QLatin1StringView("visual studio code - insiders") || name == QLatin1StringView("code");
}

QStringList splitComponents(const QString& title)
{
    QStringList parts;
    for (const QString& part : unifiedSeparators(title).split(separator)) {
        const QString cleaned = part.trimmed();
        if (!cleaned.isEmpty())
            parts.append(cleaned);
    }
    return parts;
}

QString cleanComponent(const QString& part)
{
    QString text = part;
    while (!text.isEmpty() && (text.startsWith(QChar(0x25CF)) || text.startsWith(QChar(0x2022))))
        text = trimmedSpacesAndTabs(text.mid(1));
    return text;
}

bool isFileName(const QString& text)
{
    // A full stop other than the first character must exist; the extension follows the last one.
    if (text.indexOf(QLatin1Char('.'), 1) < 0)
        return false;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString extension = text.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 12)
        return false;
    bool hasLetter = false;
    for (const QChar c : extension) {
        if (!c.isLetterOrNumber())
            return false;
        hasLetter = hasLetter || c.isLetter();
    }
    return hasLetter && !text.endsWith(QLatin1Char(')'));
}

QString contextDisplayLabel(const QString& text)
{
    return contextLabels().value(text.toLower(), text);
}

std::pair<QString, std::optional<QString>> splitParenthetical(const QString& text)
{
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (text.endsWith(QLatin1Char(')')) && open > 0) {
        const QString name = trimmedSpacesAndTabs(text.left(open));
        const QString detail = trimmedSpacesAndTabs(text.mid(open + 1, text.size() - open - 2));
        if (!name.isEmpty() && !detail.isEmpty())
            return {name, detail};
    }
    return {text, std::nullopt};
}

std::optional<ParsedTitle> parse(const QString& windowTitle)
{
    QString title = unifiedSeparators(windowTitle);
    const std::optional<QString> cut = withoutSeparatedEditorName(title);
    if (cut)
        title = *cut;
    QStringList parts = splitComponents(title);
    if (!cut && !parts.isEmpty() && editorAppNames().contains(parts.last().toLower()))
        parts.removeLast();
    if (parts.isEmpty())
        return std::nullopt;

    std::optional<QString> document, context, workspace, branch;
    for (const QString& part : parts) {
        const QString cleaned = cleanComponent(part);
        if (cleaned.isEmpty())
            continue;
        if (!document && isFileName(cleaned)) {
            document = cleaned;
            continue;
        }
        if (!context && contextLabels().contains(cleaned.toLower())) {
            context = contextDisplayLabel(cleaned);
            continue;
        }
        if (workspace)
            continue;
        auto [name, detail] = splitParenthetical(cleaned);
        workspace = name;
        branch = detail;
    }
    if (!document && !context && !workspace && !branch)
        return std::nullopt;
    return ParsedTitle{workspace, document, branch, context};
}

}  // namespace vesk::IDEWindowTitleParser
