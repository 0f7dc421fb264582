// A small window with three text fields for the desktop tests: a plain field, one that shows a placeholder and a
// password field. It is driven over its standard input, one command a line, and answers on its standard output:
//   focus <plain|hinted|secret>   gives that field the keyboard focus, answers "focused <name>"
//   set <name> <hex> <start> <n>  sets the field's text (UTF-8, hex) and selects n characters from start (n = 0:
//                                 the caret goes to start), answers "set"
//   clear                         empties the three fields, answers "cleared"
//   values                        answers "values <json object of the three fields' texts>"
//   set-clipboard [n]             puts a text and a PNG image on the clipboard, answers "clipboard-set <hex SHA-256 of
//                                 the image>"; the first n reads of the image come back empty (-1: every read), as
//                                 from an owner that does not answer in time
//   clipboard                     answers "clipboard <json: text, png (hex SHA-256 of the image data), formats, owned
//                                 (whether this program still owns the clipboard)>"
// At start it focuses the plain field and prints "ready <pid>".
#include "LineCommands.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QByteArray testImagePng()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

const QString pngFormat = QStringLiteral("image/png");

// Clipboard data whose image is refused to its first reads.
class RefusingMimeData final : public QMimeData {
public:
    explicit RefusingMimeData(int refusals) : m_refusals(refusals) {}

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format == pngFormat && m_refusals != 0) {
            if (m_refusals > 0)
                --m_refusals;
            return QVariant();
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    mutable int m_refusals;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Dictation test fields"));
    auto* layout = new QVBoxLayout(&window);
    QHash<QString, QLineEdit*> fields;
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("hinted"), QStringLiteral("secret")}) {
        auto* field = new QLineEdit(&window);
        field->setObjectName(name);
        field->setAccessibleName(name);
        layout->addWidget(field);
        fields.insert(name, field);
    }
    fields[QStringLiteral("hinted")]->setPlaceholderText(QStringLiteral("Ask anything"));
    fields[QStringLiteral("secret")]->setEchoMode(QLineEdit::Password);
    window.resize(400, 160);
    window.show();
    window.activateWindow();
    fields[QStringLiteral("plain")]->setFocus();

    vesk::test::onEachInputLine(app, [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "focus" && fields.contains(QString::fromUtf8(words.value(1)))) {
            window.raise();
            window.activateWindow();
            fields[QString::fromUtf8(words.value(1))]->setFocus(Qt::OtherFocusReason);
            vesk::test::answer("focused " + words.value(1));
        } else if (words.value(0) == "set" && words.size() == 5 && fields.contains(QString::fromUtf8(words[1]))) {
            QLineEdit* field = fields[QString::fromUtf8(words[1])];
            field->setText(QString::fromUtf8(QByteArray::fromHex(words[2])));
            const int start = words[3].toInt();
            const int length = words[4].toInt();
            if (length > 0)
                field->setSelection(start, length);
            else
                field->setCursorPosition(start);
            vesk::test::answer("set");
        } else if (words.value(0) == "clear") {
            for (QLineEdit* field : std::as_const(fields))
                field->clear();
            vesk::test::answer("cleared");
        } else if (words.value(0) == "values") {
            QJsonObject values;
            for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                values.insert(it.key(), it.value()->text());
            vesk::test::answer("values " + QJsonDocument(values).toJson(QJsonDocument::Compact));
        } else if (words.value(0) == "set-clipboard") {
            auto* data = new RefusingMimeData(words.size() > 1 ? words[1].toInt() : 0);
            data->setText(QStringLiteral("what was on the clipboard before"));
            data->setData(pngFormat, testImagePng());
            QGuiApplication::clipboard()->setMimeData(data);
            vesk::test::answer("clipboard-set " + QCryptographicHash::hash(testImagePng(), QCryptographicHash::Sha256).toHex());
        } else if (words.value(0) == "clipboard") {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            QJsonObject state;
            state.insert(QStringLiteral("text"), data ? data->text() : QString());
            state.insert(QStringLiteral("png"), data ? QString::fromLatin1(QCryptographicHash::hash(
                                                           data->data(pngFormat),
                                                           QCryptographicHash::Sha256).toHex())
                                                     : QString());
            state.insert(QStringLiteral("formats"), data ? QJsonArray::fromStringList(data->formats()) : QJsonArray());
            state.insert(QStringLiteral("owned"), QGuiApplication::clipboard()->ownsClipboard());
            vesk::test::answer("clipboard " + QJsonDocument(state).toJson(QJsonDocument::Compact));
        } else {
            vesk::test::answer("unknown " + line);
        }
    });
    vesk::test::answer("ready " + QByteArray::number(QCoreApplication::applicationPid()));
    return app.exec();
}
