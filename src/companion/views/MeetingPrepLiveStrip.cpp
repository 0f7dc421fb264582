#include "companion/views/MeetingPrepLiveStrip.h"

#include "companion/views/MeetingPrepViewText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk {

MeetingPrepLiveStrip::MeetingPrepLiveStrip(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("meetingPrepLiveStrip"));
    setStyleSheet(QStringLiteral("QFrame#meetingPrepLiveStrip { background: rgba(128,128,128,0.1); border-radius: 10px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    QLabel* title = MeetingPrepViewText::label(QStringLiteral("\u2611 Prep"), TextScale::Text::subheadline, false,
                                               QFont::DemiBold);
    title->setObjectName(QStringLiteral("prepStripTitle"));
    header->addWidget(title);
    header->addStretch(1);
    m_edit = new QPushButton(QStringLiteral("Edit"));
    m_edit->setFlat(true);
    connect(m_edit, &QPushButton::clicked, this, &MeetingPrepLiveStrip::openFullRequested);
    header->addWidget(m_edit);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
}

void MeetingPrepLiveStrip::setPrep(const MeetingPrep& prep)
{
    if (m_shown && prep == m_prep)
        return;
    m_prep = prep;
    m_shown = true;
    rebuild();
}

void MeetingPrepLiveStrip::rebuild()
{
    MeetingPrepViewText::clearRows(m_rows);
    // The caption shows when any outcome has text as stored; a line of only white space still gets no row.
    const bool hasOutcomeText = std::any_of(m_prep.outcomes.cbegin(), m_prep.outcomes.cend(),
                                            [](const MeetingPrepLine& line) { return !line.text.isEmpty(); });
    if (hasOutcomeText) {
        m_rows->addWidget(MeetingPrepViewText::label(QStringLiteral("Outcomes"), TextScale::Text::caption, true,
                                                     QFont::Medium));
        for (const MeetingPrepLine& line : m_prep.outcomes) {
            if (!line.isFilled())
                continue;
            auto* box = new QCheckBox(line.text);
            box->setObjectName(QStringLiteral("prepStripOutcome"));
            QFont font = box->font();
            font.setPointSizeF(font.pointSizeF() * TextScale::of(TextScale::Text::caption));
            font.setStrikeOut(line.isDone);
            box->setFont(font);
            box->setChecked(line.isDone);
            const QString id = line.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool done) { setOutcomeDone(id, done); });
            m_rows->addWidget(box);
        }
    }
    const QList<MeetingPrepLine> open = m_prep.unansweredQuestions();
    if (!open.isEmpty()) {
        m_rows->addSpacing(4);
        m_rows->addWidget(MeetingPrepViewText::label(QStringLiteral("Still to ask"), TextScale::Text::caption, true,
                                                     QFont::Medium));
        for (const MeetingPrepLine& line : open.mid(0, shownQuestions)) {
            QLabel* question = MeetingPrepViewText::label(QStringLiteral("\u2022 ") + line.text, TextScale::Text::caption);
            question->setObjectName(QStringLiteral("prepStripQuestion"));
            m_rows->addWidget(question);
        }
    }
}

void MeetingPrepLiveStrip::setOutcomeDone(const QString& lineID, bool done)
{
    MeetingPrep changed = m_prep;
    for (MeetingPrepLine& line : changed.outcomes)
        if (line.id == lineID)
            line.isDone = done;
    if (changed == m_prep)
        return;
    m_prep = changed;
    for (QCheckBox* box : outcomeBoxes()) {
        QFont font = box->font();
        font.setStrikeOut(box->isChecked());
        box->setFont(font);
    }
    emit prepEdited(m_prep);
}

QList<QCheckBox*> MeetingPrepLiveStrip::outcomeBoxes() const
{
    QList<QCheckBox*> boxes;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(m_rows->itemAt(i)->widget()))
            boxes.append(box);
    return boxes;
}

QStringList MeetingPrepLiveStrip::questionTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_rows->itemAt(i)->widget()))
            if (label->objectName() == QLatin1String("prepStripQuestion"))
                texts.append(label->text());
    return texts;
}

}  // namespace vesk
