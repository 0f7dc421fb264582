#include "screenrecording/views/ScreenRecordingStatusCards.h"

#include "widgets/PaneStyle.h"
#include "core/LinuxWording.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingPageRules.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vesk::ScreenRecordingStatusCards {

namespace {

using PaneStyle::Text;

constexpr int kProgressSteps = 1000;
// The privacy pane the Mac page opens to allow screen recording; the wording table says what stands for it here.
const QString kScreenRecordingPane =
    QStringLiteral("System Settings \u2192 Privacy & Security \u2192 Screen Recording");

// A column as wide as the page: sentences that wrap need the whole width, or the block is given the narrow width
// a wrapping label asks for and its lines are cut.
QVBoxLayout* fullWidthColumnOf(QWidget* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A column as narrow as its widest part, at the top leading corner.
QVBoxLayout* columnOf(QWidget* card)
{
    QVBoxLayout* layout = fullWidthColumnOf(card);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

}  // namespace

QWidget* waiting(const QString& text, QWidget* parent)
{
    auto* card = new QWidget(parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(card);
    spinner->setRange(0, 0);  // no end: the bar runs until the state changes
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    row->addWidget(spinner);
    row->addWidget(new QLabel(text, card));
    row->addStretch(1);
    return card;
}

QWidget* permissionRequest(const QString& message, QWidget* parent)
{
    auto* card = new QWidget(parent);
    QVBoxLayout* layout = fullWidthColumnOf(card);
    auto* sentence = new QLabel(message, card);
    sentence->setObjectName(QStringLiteral("permissionMessage"));
    sentence->setWordWrap(true);
    layout->addWidget(sentence);
    QLabel* help = PaneStyle::label(
        QStringLiteral("To record the screen, log in to %1, then come back to this page. Saved recordings can still be "
                       "edited and uploaded here.")
            .arg(LinuxWording::apply(kScreenRecordingPane)),
        Text::caption, Tint::secondary, card);
    help->setObjectName(QStringLiteral("permissionHelp"));
    help->setWordWrap(true);
    layout->addWidget(help);
    return card;
}

QWidget* uploadProgress(double fraction, QWidget* parent)
{
    auto* card = new QWidget(parent);
    QVBoxLayout* layout = columnOf(card);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Uploading to Vesk\u2026"), card));
    auto* bar = new QProgressBar(card);
    bar->setRange(0, kProgressSteps);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    QLabel* percent = PaneStyle::label(QString(), Text::caption, Tint::secondary, card);
    percent->setObjectName(QStringLiteral("uploadPercent"));
    layout->addWidget(percent);
    setUploadFraction(card, fraction);
    return card;
}

void setUploadFraction(QWidget* card, double fraction)
{
    if (auto* bar = card->findChild<QProgressBar*>())
        bar->setValue(int(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * kProgressSteps));
    if (auto* percent = card->findChild<QLabel*>(QStringLiteral("uploadPercent")))
        percent->setText(ScreenRecordingPageRules::percentText(fraction));
}

QWidget* uploadResult(ScreenRecordingSession& session, const QUrl& watchURL, QWidget* parent)
{
    auto* card = new QWidget(parent);
    QVBoxLayout* layout = columnOf(card);
    QWidget* uploaded = PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::checkmarkSymbol), QStringLiteral("Uploaded"),
                                              Text::headline, Tint::green, QStringLiteral("uploaded"), card);
    layout->addWidget(uploaded);
    const QString link = watchURL.toString(QUrl::FullyEncoded);
    QLabel* address = PaneStyle::label(link, Text::caption, Tint::primary, card);
    address->setObjectName(QStringLiteral("watchURL"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(address);
    // Why the saved take was kept after an upload that reached the service.
    if (const std::optional<QString>& notice = session.uploadNotice()) {
        QLabel* kept = PaneStyle::label(*notice, Text::caption, Tint::orange, card);
        kept->setObjectName(QStringLiteral("uploadNotice"));
        kept->setWordWrap(true);
        layout->addWidget(kept);
    }
    auto* buttons = new QHBoxLayout();
    auto* copy = new QPushButton(QStringLiteral("Copy link"), card);
    copy->setDefault(true);
    auto* open = new QPushButton(QStringLiteral("Open"), card);
    auto* again = new QPushButton(QStringLiteral("Record another"), card);
    buttons->addWidget(copy);
    buttons->addWidget(open);
    buttons->addWidget(again);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(copy, &QPushButton::clicked, card, [link] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(link);
    });
    QObject::connect(open, &QPushButton::clicked, card, [watchURL] { QDesktopServices::openUrl(watchURL); });
    QObject::connect(again, &QPushButton::clicked, &session, [session = &session] { session->reset(); });
    return card;
}

}  // namespace vesk::ScreenRecordingStatusCards
