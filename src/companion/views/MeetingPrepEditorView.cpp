#include "companion/views/MeetingPrepEditorView.h"

#include "companion/MeetingPrepStore.h"
#include "companion/views/MeetingPrepViewText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace vesk {

namespace {

using LineList = QList<MeetingPrepLine> MeetingPrep::*;
using Text = TextScale::Text;

struct SectionTexts {
    LineList list;
    const char* heading;
    const char* subtitle;
    const char* addTitle;
    bool hasCheckbox;
};

const std::array<SectionTexts, 3> sections{{
    {&MeetingPrep::outcomes, "Desired outcomes", "What must be true when you leave the call?", "Add outcome", false},
    {&MeetingPrep::agenda, "Agenda", "Light structure to keep the call on track.", "Add agenda item", false},
    {&MeetingPrep::questions, "Must-ask questions", "Star questions you don\u2019t want to forget.", "Add question", true},
}};

constexpr int rowMaximumLines = 4;
// The badge is filled with its own colour at this opacity.
constexpr double kBadgeGroundOpacity = 0.15;
const QString fieldBackground =
    QStringLiteral("background: rgba(128,128,128,0.08); border: none; border-radius: 8px; padding: 8px;");


QVBoxLayout* block(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* headline(const QString& text)
{
    return MeetingPrepViewText::label(text, Text::headline, false, QFont::DemiBold);
}

QLabel* linkLabel(const QUrl& url, const QString& title, const QString& name)
{
    QLabel* label = MeetingPrepViewText::label(QString(), Text::caption, false, QFont::Medium);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), title.toHtmlEscaped()));
    label->setOpenExternalLinks(true);
    label->setWordWrap(false);
    label->setObjectName(name);
    return label;
}

// A one-to-four-line text field without a frame of its own.
QPlainTextEdit* lineField(const QString& text)
{
    auto* field = new QPlainTextEdit(text);
    field->setObjectName(QStringLiteral("prepLineField"));
    field->setPlaceholderText(QStringLiteral("Write here\u2026"));
    field->setFrameShape(QFrame::NoFrame);
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto fit = [field] {
        const int lines = std::clamp(int(field->document()->size().height()), 1, rowMaximumLines);
        field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + 2 * int(field->document()->documentMargin()) + 4);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    fit();
    return field;
}

}  // namespace

MeetingPrepEditorView::MeetingPrepEditorView(const MeetingPrep& prep, bool canDelete, const QString& joinLabel,
                                             QWidget* parent)
    : QWidget(parent)
    , m_prep(prep)
    , m_selectedTemplate(prep.templateID)
    , m_linksDraft(prep.links.join(QLatin1Char('\n')))
    , m_joinLabel(joinLabel)
{
    setObjectName(QStringLiteral("meetingPrepEditor"));
    auto* outer = block(this, 0);
    outer->addWidget(buildHeader());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);

    auto* content = new QWidget;
    auto* column = block(content, 20);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(buildDetails());
    column->addWidget(buildTemplateBlock());
    for (const SectionTexts& section : sections)
        column->addWidget(buildLineSection(section.list));
    column->addWidget(buildNotes());
    column->addWidget(buildLinks());
    m_cardSlot = new QVBoxLayout;
    m_cardSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardSlot);
    column->addStretch(1);
    content->setMaximumWidth(maximumContentWidth);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content, 1, Qt::AlignTop);
    row->addStretch(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto* footerDivider = new QFrame;
    footerDivider->setFrameShape(QFrame::HLine);
    outer->addWidget(footerDivider);
    outer->addWidget(buildFooter());
    if (!canDelete)
        m_delete->hide();
    refreshDerived();
}

QWidget* MeetingPrepEditorView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_back = new QPushButton(QStringLiteral("\u2039 Back"));
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, &MeetingPrepEditorView::closeRequested);
    row->addWidget(m_back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(headline(QStringLiteral("Meeting prep")));
    QLabel* title = MeetingPrepViewText::label(m_prep.meetingTitle, Text::caption, true);
    title->setWordWrap(false);
    title->setObjectName(QStringLiteral("prepMeetingTitle"));
    titles->addWidget(title);
    row->addLayout(titles);
    row->addStretch(1);
    m_badge = MeetingPrepViewText::label(QString(), Text::caption, false, QFont::Medium);
    m_badge->setObjectName(QStringLiteral("prepReadinessBadge"));
    row->addWidget(m_badge);
    return header;
}

QWidget* MeetingPrepEditorView::buildDetails()
{
    auto* details = new QWidget;
    auto* layout = block(details, 6);
    if (m_prep.meetingStart) {
        const QLocale locale;
        const QDateTime local = m_prep.meetingStart->toLocalTime();
        QLabel* start = MeetingPrepViewText::label(locale.toString(local.date(), QStringLiteral("d MMM yyyy"))
                                                       + QStringLiteral(", ")
                                                       + locale.toString(local.time(), QLocale::ShortFormat),
                                                   Text::subheadline, true);
        start->setObjectName(QStringLiteral("prepStartText"));
        layout->addWidget(start);
    }
    const QString trimmedURL = m_prep.meetingURL.value_or(QString()).trimmed();
    const QUrl url(trimmedURL, QUrl::StrictMode);
    if (!trimmedURL.isEmpty() && url.isValid())
        layout->addWidget(linkLabel(url, m_joinLabel, QStringLiteral("prepJoinLink")));
    return details;
}

QWidget* MeetingPrepEditorView::buildTemplateBlock()
{
    auto* templateBlock = new QWidget;
    auto* layout = block(templateBlock, 8);
    layout->addWidget(headline(QStringLiteral("Template")));
    m_chooser = new QComboBox;
    m_chooser->setObjectName(QStringLiteral("prepTemplateChooser"));
    for (const MeetingPrepTemplateID id : MeetingPrepTemplate::all())
        m_chooser->addItem(MeetingPrepTemplate::title(id));
    m_chooser->setCurrentIndex(int(MeetingPrepTemplate::all().indexOf(m_selectedTemplate)));
    connect(m_chooser, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            chooseTemplate(MeetingPrepTemplate::all().at(index));
    });
    layout->addWidget(m_chooser, 0, Qt::AlignLeft);
    m_templateSummary = MeetingPrepViewText::label(QString(), Text::caption, true);
    m_templateSummary->setObjectName(QStringLiteral("prepTemplateSummary"));
    layout->addWidget(m_templateSummary);
    return templateBlock;
}

QWidget* MeetingPrepEditorView::buildLineSection(LineList list)
{
    const SectionTexts& texts = *std::find_if(sections.begin(), sections.end(),
                                              [&](const SectionTexts& s) { return s.list == list; });
    auto* section = new QWidget;
    auto* layout = block(section, 8);
    layout->addWidget(headline(QString::fromUtf8(texts.heading)));
    layout->addWidget(MeetingPrepViewText::label(QString::fromUtf8(texts.subtitle), Text::caption, true));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    layout->addLayout(rows);
    rowsOf(list) = rows;
    auto* add = new QPushButton(QStringLiteral("+ ") + QString::fromUtf8(texts.addTitle));
    add->setFlat(true);
    add->setObjectName(QStringLiteral("prepAddLine"));
    connect(add, &QPushButton::clicked, this, [this, list] { addLine(list); });
    layout->addWidget(add, 0, Qt::AlignLeft);
    rebuildRows(list);
    return section;
}

QVBoxLayout*& MeetingPrepEditorView::rowsOf(LineList list)
{
    return list == &MeetingPrep::outcomes ? m_outcomeRows : list == &MeetingPrep::agenda ? m_agendaRows : m_questionRows;
}

void MeetingPrepEditorView::rebuildRows(LineList list)
{
    QVBoxLayout* rows = rowsOf(list);
    MeetingPrepViewText::clearRows(rows);
    // Rows address their lines by id, so an edit always reaches the line its row shows, whatever was removed.
    for (const MeetingPrepLine& line : m_prep.*list) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("prepLineRow"));
        frame->setStyleSheet(QStringLiteral("QFrame#prepLineRow { background: rgba(128,128,128,0.08); border-radius: 8px; }"));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        const QString id = line.id;
        if (list == &MeetingPrep::questions) {
            auto* done = new QCheckBox;
            done->setObjectName(QStringLiteral("prepLineDone"));
            done->setAccessibleName(QStringLiteral("Done"));
            done->setToolTip(QStringLiteral("Asked / covered"));
            done->setChecked(line.isDone);
            connect(done, &QCheckBox::toggled, this, [this, list, id](bool value) { setLineDone(list, id, value); });
            row->addWidget(done, 0, Qt::AlignTop);
        }
        QPlainTextEdit* field = lineField(line.text);
        connect(field, &QPlainTextEdit::textChanged, this,
                [this, list, id, field] { setLineText(list, id, field->toPlainText()); });
        row->addWidget(field, 1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("prepLineRemove"));
        remove->setText(QStringLiteral("\u2296"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, list, id] { removeLine(list, id); });
        row->addWidget(remove, 0, Qt::AlignTop);
        rows->addWidget(frame);
    }
}

QWidget* MeetingPrepEditorView::buildNotes()
{
    auto* notes = new QWidget;
    auto* layout = block(notes, 8);
    layout->addWidget(headline(QStringLiteral("Notes")));
    m_notes = new QPlainTextEdit(m_prep.notes);
    m_notes->setObjectName(QStringLiteral("prepNotes"));
    m_notes->setMinimumHeight(100);
    m_notes->setStyleSheet(fieldBackground);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { setNotes(m_notes->toPlainText()); });
    layout->addWidget(m_notes);
    return notes;
}

QWidget* MeetingPrepEditorView::buildLinks()
{
    auto* links = new QWidget;
    auto* layout = block(links, 8);
    layout->addWidget(headline(QStringLiteral("Links to open")));
    layout->addWidget(MeetingPrepViewText::label(
        QStringLiteral("One URL per line \u2014 proposal, Figma, Notion, deck\u2026"), Text::caption, true));
    m_links = new QPlainTextEdit(m_linksDraft);
    m_links->setObjectName(QStringLiteral("prepLinks"));
    m_links->setMinimumHeight(72);
    m_links->setStyleSheet(fieldBackground);
    connect(m_links, &QPlainTextEdit::textChanged, this, [this] { setLinksDraft(m_links->toPlainText()); });
    layout->addWidget(m_links);
    m_chips = new QWidget;
    auto* chipRow = new QHBoxLayout(m_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    layout->addWidget(m_chips);
    return links;
}

QWidget* MeetingPrepEditorView::buildFooter()
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    m_delete = new QPushButton(QStringLiteral("Delete prep"));
    m_delete->setFlat(true);
    m_delete->setStyleSheet(QStringLiteral("color: rgb(255,59,48);"));
    connect(m_delete, &QPushButton::clicked, this, &MeetingPrepEditorView::deleteRequested);
    row->addWidget(m_delete);
    row->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &MeetingPrepEditorView::closeRequested);
    row->addWidget(m_done);
    return footer;
}

void MeetingPrepEditorView::setPrep(const MeetingPrep& prep)
{
    if (prep == m_prep)
        return;
    m_prep = prep;
    emit prepChanged(m_prep);
    refreshDerived();
}

void MeetingPrepEditorView::refreshDerived()
{
    const int readiness = m_prep.readiness();
    m_badge->setText(MeetingPrepViewText::readinessText(readiness));
    const QColor ink = MeetingPrepViewText::readinessColor(readiness, palette());
    const auto rgba = [&ink](double opacity) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(ink.alphaF() * opacity);
    };
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 4px 8px;")
                               .arg(rgba(1.0), rgba(kBadgeGroundOpacity)));
    m_templateSummary->setText(MeetingPrepTemplate::summary(m_selectedTemplate));
    refreshLinkChips();
    refreshLastTimeCard();
}

void MeetingPrepEditorView::refreshLinkChips()
{
    QLayout* row = m_chips->layout();
    MeetingPrepViewText::clearRows(row);
    qsizetype shown = 0;
    for (const QString& text : m_prep.links) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        row->addWidget(linkLabel(url, url.host().isEmpty() ? QStringLiteral("Open") : url.host(), QStringLiteral("prepLinkChip")));
        if (++shown == maximumLinkChips)
            break;
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    m_chips->setVisible(shown > 0);
}

QStringList MeetingPrepEditorView::linkChipTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_chips->layout()->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_chips->layout()->itemAt(i)->widget()))
            titles.append(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return titles;
}

void MeetingPrepEditorView::refreshLastTimeCard()
{
    // Asked again at every change, as the card may appear or go with the sheet's title and the store's content.
    m_previous = MeetingPrepStore::previousPrep(m_prep.meetingTitle, m_prep.id);
    const qsizetype unanswered = m_previous ? m_previous->unansweredQuestions().size() : 0;
    if (m_lastTimeCard) {
        m_lastTimeCard->hide();
        m_lastTimeCard->setParent(nullptr);
        m_lastTimeCard->deleteLater();
        m_lastTimeCard = nullptr;
    }
    if (unanswered == 0)
        return;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("prepLastTimeCard"));
    card->setStyleSheet(QStringLiteral("QFrame#prepLastTimeCard { background: rgba(10,132,255,0.08); border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(headline(QStringLiteral("From last time")));
    QLabel* count = MeetingPrepViewText::label(QString::number(unanswered)
                                                   + QStringLiteral(" unanswered question(s) from a previous \u201c")
                                                   + m_previous->meetingTitle + QStringLiteral("\u201d."),
                                               Text::caption, true);
    count->setObjectName(QStringLiteral("prepLastTimeText"));
    layout->addWidget(count);
    auto* add = new QPushButton(QStringLiteral("Add unanswered questions"));
    add->setObjectName(QStringLiteral("prepAddUnanswered"));
    connect(add, &QPushButton::clicked, this, &MeetingPrepEditorView::addUnansweredQuestions);
    layout->addWidget(add, 0, Qt::AlignLeft);
    m_cardSlot->addWidget(card);
    m_lastTimeCard = card;
}

void MeetingPrepEditorView::chooseTemplate(MeetingPrepTemplateID id)
{
    m_selectedTemplate = id;
    {
        const QSignalBlocker blocker(m_chooser);
        m_chooser->setCurrentIndex(int(MeetingPrepTemplate::all().indexOf(id)));
    }
    m_templateSummary->setText(MeetingPrepTemplate::summary(id));
    if (id == m_prep.templateID)
        return;
    if (m_prep.readiness() != 0) {
        askReplaceTemplate();
        return;
    }
    MeetingPrep changed = m_prep;
    changed.applyTemplate(id);
    setPrep(changed);
    for (const SectionTexts& section : sections)
        rebuildRows(section.list);
}

void MeetingPrepEditorView::askReplaceTemplate()
{
    if (m_replaceDialog)
        m_replaceDialog->close();
    auto* box = new QMessageBox(QMessageBox::Question,
                                QStringLiteral("Replace prep with \u201c") + MeetingPrepTemplate::title(m_selectedTemplate)
                                    + QStringLiteral("\u201d?"),
                                QString(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("replaceTemplateDialog"));
    box->setText(box->windowTitle());
    QPushButton* replace = box->addButton(QStringLiteral("Replace content"), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(QStringLiteral("Keep my notes \u2014 only set template"), QMessageBox::ActionRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of closing other than the first two buttons leaves the sheet as it is, as "Cancel" does.
    connect(box, &QDialog::finished, this, [this, box, replace, keep] {
        const QAbstractButton* clicked = box->clickedButton();
        resolveReplaceTemplate(clicked == replace ? 0 : clicked == keep ? 1 : 2);
    });
    m_replaceDialog = box;
    box->open();
}

void MeetingPrepEditorView::resolveReplaceTemplate(int choice)
{
    MeetingPrep changed = m_prep;
    switch (choice) {
    case 0:
        changed.applyTemplate(m_selectedTemplate);
        setPrep(changed);
        m_linksDraft = m_prep.links.join(QLatin1Char('\n'));
        {
            const QSignalBlocker blocker(m_links);
            m_links->setPlainText(m_linksDraft);
        }
        for (const SectionTexts& section : sections)
            rebuildRows(section.list);
        break;
    case 1:
        changed.templateID = m_selectedTemplate;
        setPrep(changed);
        break;
    default:
        chooseTemplate(m_prep.templateID);
        break;
    }
}

void MeetingPrepEditorView::addLine(LineList list)
{
    MeetingPrep changed = m_prep;
    (changed.*list).append(MeetingPrepLine::create());
    setPrep(changed);
    rebuildRows(list);
    // The new line takes the keyboard: typing goes into it, and Space or Return no longer press "Add" again.
    QVBoxLayout* rows = rowsOf(list);
    QLayoutItem* last = rows->itemAt(rows->count() - 1);
    QWidget* row = last ? last->widget() : nullptr;
    if (auto* field = row ? row->findChild<QPlainTextEdit*>(QStringLiteral("prepLineField")) : nullptr) {
        // Shown now, not on the layout's next turn, so that it can hold the focus at once.
        if (isVisible())
            row->show();
        field->setFocus(Qt::OtherFocusReason);
    }
}

void MeetingPrepEditorView::removeLine(LineList list, const QString& lineID)
{
    MeetingPrep changed = m_prep;
    (changed.*list).removeIf([&](const MeetingPrepLine& line) { return line.id == lineID; });
    setPrep(changed);
    rebuildRows(list);
}

void MeetingPrepEditorView::setLineText(LineList list, const QString& lineID, const QString& text)
{
    MeetingPrep changed = m_prep;
    for (MeetingPrepLine& line : changed.*list)
        if (line.id == lineID)
            line.text = text;
    setPrep(changed);
}

void MeetingPrepEditorView::setLineDone(LineList list, const QString& lineID, bool done)
{
    MeetingPrep changed = m_prep;
    for (MeetingPrepLine& line : changed.*list)
        if (line.id == lineID)
            line.isDone = done;
    setPrep(changed);
}

void MeetingPrepEditorView::setNotes(const QString& notes)
{
    MeetingPrep changed = m_prep;
    changed.notes = notes;
    setPrep(changed);
}

QStringList MeetingPrepEditorView::parseLinks(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\f\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList links;
    for (const QString& piece : text.split(breaks, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            links.append(trimmed);
    }
    return links;
}

void MeetingPrepEditorView::setLinksDraft(const QString& text)
{
    m_linksDraft = text;
    if (m_links->toPlainText() != text) {
        const QSignalBlocker blocker(m_links);
        m_links->setPlainText(text);
    }
    MeetingPrep changed = m_prep;
    changed.links = parseLinks(text);
    setPrep(changed);
}

void MeetingPrepEditorView::addUnansweredQuestions()
{
    if (!m_previous)
        return;
    MeetingPrep changed = m_prep;
    changed.carryOverQuestions(*m_previous);
    setPrep(changed);
    rebuildRows(&MeetingPrep::questions);
}

}  // namespace vesk
