#include "screenrecording/views/ScreenRecordingDraftList.h"

#include "widgets/PaneStyle.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingPageRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr double kRowFillOpacity = 0.05;
constexpr int kRowRadius = 8;
constexpr int kRowPadding = 10;
constexpr int kTopPadding = 8;

QWidget* draftRow(ScreenRecordingSession& session, const ScreenRecordingDraft& draft, QWidget* parent)
{
    QFrame* row = PaneStyle::card(parent, PaneStyle::colour(Tint::secondary, parent->palette()), kRowFillOpacity,
                                  kRowRadius, kRowPadding);
    row->setProperty("draftID", draft.id);
    auto* line = new QHBoxLayout();
    static_cast<QVBoxLayout*>(row->layout())->addLayout(line);
    auto* texts = new QVBoxLayout();
    QLabel* title = PaneStyle::label(draft.title, Text::subheadline, Tint::primary, row);
    title->setFont(PaneStyle::font(Text::subheadline, QFont::Medium));
    title->setObjectName(QStringLiteral("draftTitle"));
    texts->addWidget(title);
    QLabel* detail = PaneStyle::label(ScreenRecordingPageRules::draftDetailText(draft), Text::caption, Tint::secondary, row);
    detail->setObjectName(QStringLiteral("draftDetail"));
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto* edit = new QPushButton(QStringLiteral("Edit"), row);
    auto* remove = new QPushButton(QStringLiteral("Delete"), row);
    remove->setFlat(true);
    PaneStyle::setTint(remove, Tint::red);
    line->addWidget(edit);
    line->addWidget(remove);
    // The session's list is replaced while the buttons run: each button keeps its own copy of the take.
    QObject::connect(edit, &QPushButton::clicked, &session, [&session, draft] { session.openDraft(draft); });
    QObject::connect(remove, &QPushButton::clicked, &session, [&session, draft] { session.deleteDraft(draft); });
    return row;
}

}  // namespace

ScreenRecordingDraftList::ScreenRecordingDraftList(ScreenRecordingSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kTopPadding, 0, 0);
    layout->addWidget(PaneStyle::label(QStringLiteral("Recent recordings"), Text::headline, Tint::primary, this));
    connect(&m_session, &ScreenRecordingSession::draftsChanged, this, &ScreenRecordingDraftList::refresh);
    refresh();
}

void ScreenRecordingDraftList::refresh()
{
    // A row's button may have caused this change: the old rows go once their click has returned.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const ScreenRecordingDraft& draft : m_session.drafts())
        rows->addWidget(draftRow(m_session, draft, m_rows));
    layout()->addWidget(m_rows);
    m_rows->show();
    setVisible(!m_session.drafts().isEmpty());
}

}  // namespace vesk
