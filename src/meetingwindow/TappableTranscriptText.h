#pragma once

#include "meetingwindow/TranscriptTextLayout.h"

#include <QWidget>
#include <functional>
#include <memory>

class QMenu;

namespace vesk {

// One transcript segment's text as flowed words; a word's context menu offers "Fix a misheard phrase…", which
// hands the word without its surrounding punctuation to `onFixRequested`. The words are painted from one
// TranscriptTextLayout rather than one widget each; in place of selecting characters inside a word, the menu
// copies the whole segment.
class TappableTranscriptText : public QWidget {
    Q_OBJECT
public:
    using FixRequested = std::function<void(const QString& word)>;
    static const QString fixActionTitle;
    static const QString copyActionTitle;

    TappableTranscriptText(const QString& text, const QFont& font, const QColor& color, FixRequested onFixRequested,
                           QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    const TranscriptTextLayout& layout() const { return *m_layout; }
    // A word's menu (owned by the caller): the fix request for `word` and the copy of the whole `text`.
    static std::unique_ptr<QMenu> wordMenu(QObject* context, const QString& word, const QString& text,
                                           FixRequested onFixRequested);
    // The menu of the word at `index` (owned by the caller), as the context menu shows it.
    std::unique_ptr<QMenu> menuForWord(qsizetype index);
    void requestFix(qsizetype index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    FixRequested m_onFixRequested;
    std::unique_ptr<TranscriptTextLayout> m_layout;
};

}  // namespace vesk
