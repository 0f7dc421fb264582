#include "speech/views/WhisperModelSetupView.h"

#include "core/LinuxWording.h"
#include "core/TextScale.h"
#include "speech/MeetingModelHealth.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kProgressScale = 1000;
// Under a failure in which the hub never answered: the README's "Models" section covers a mirror and installing
// by hand.
constexpr auto kUnreachableHelp =
    "Check your internet connection, or install the models by hand or from a mirror as the README describes.";

QLabel* makeLabel(const QString& text, QWidget* parent, TextScale::Text size = TextScale::Text::body,
                  bool bold = false, bool secondary = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    if (size != TextScale::Text::body && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * TextScale::of(size));
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* makeIconRow(const QString& themeIcon, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    const QIcon themed = QIcon::fromTheme(themeIcon);
    if (!themed.isNull())
        icon->setPixmap(themed.pixmap(16, 16));
    layout->addWidget(icon);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

// The models that do not resolve, as the download names its stages, in its order; `speakerInstalled` as the
// service reports the speaker models.
QStringList missingModels()
{
    QStringList missing;
    if (!ModelPaths::meetingModelFolder())
        missing << QStringLiteral("meeting model");
    if (!ModelPaths::dictationModelFolder())
        missing << QStringLiteral("dictation model");
    if (!ModelPaths::speakerModelFolder())
        missing << QStringLiteral("speaker model");
    return missing;
}

constexpr int kAllModels = 3;

}  // namespace

WhisperModelSetupView::WhisperModelSetupView(WhisperModelService& modelService, QWidget* parent)
    : QWidget(parent), m_service(modelService)
{
    setMinimumSize(460, 280);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(24, 24, 24, 24);

    // The heading names the window that shows this view as well.
    setWindowTitle(tr("On-device transcription setup"));
    layout->addWidget(makeLabel(windowTitle(), this, TextScale::Text::title3, true));
    layout->addWidget(makeLabel(
        LinuxWording::apply(
            tr("Vesk Assistant transcribes your meetings privately on this Mac — no audio ever leaves your device.")),
        this, TextScale::Text::body, false, true));

    auto* models = new QWidget(this);
    auto* modelsLayout = new QVBoxLayout(models);
    modelsLayout->setContentsMargins(0, 0, 0, 0);
    modelsLayout->setSpacing(8);
    modelsLayout->addWidget(
        makeLabel(tr("Models to download (one-time)"), models, TextScale::Text::sectionTitle, true));
    m_meetingSize = makeLabel(QString(), models, TextScale::Text::callout, false, true);
    modelsLayout->addWidget(makeIconRow(QStringLiteral("audio-x-generic"), m_meetingSize, models));
    m_dictationSize = makeLabel(QString(), models, TextScale::Text::callout, false, true);
    modelsLayout->addWidget(makeIconRow(QStringLiteral("audio-input-microphone"), m_dictationSize, models));
    m_speakerSize = makeLabel(QString(), models, TextScale::Text::caption, false, true);
    modelsLayout->addWidget(m_speakerSize);
    layout->addWidget(models);
    showDownloadSizes();
    connect(&m_service, &WhisperModelService::downloadSizesChanged, this, &WhisperModelSetupView::showDownloadSizes);

    m_stateSection = new QWidget(this);
    m_stateSection->setObjectName(QStringLiteral("stateSection"));
    layout->addWidget(m_stateSection);
    layout->addStretch(1);

    connect(&m_service, &WhisperModelService::stateChanged, this, &WhisperModelSetupView::rebuildStateSection);
    connect(&m_service, &WhisperModelService::meetingModelRefetchChanged, this,
            &WhisperModelSetupView::rebuildStateSection);
    connect(&MeetingModelHealth::shared(), &MeetingModelHealth::failureChanged, this,
            &WhisperModelSetupView::rebuildStateSection);
    connect(&m_service, &WhisperModelService::stateChanged, this, [this] {
        if (m_service.state().kind() == WhisperModelService::State::ready)
            emit modelsReady();
    });
    rebuildStateSection();
}

void WhisperModelSetupView::showDownloadSizes()
{
    const WhisperModelService::DownloadSizes& sizes = m_service.downloadSizes();
    m_meetingSize->setText(tr("Meeting model — high accuracy, used for recording sessions (~%1)")
                               .arg(WhisperModelService::sizeText(sizes.meeting)));
    m_dictationSize->setText(
        tr("Dictation model — fast, used for hotkey dictation (~%1)").arg(WhisperModelService::sizeText(sizes.dictation)));
    m_speakerSize->setText(
        tr("Plus ~%1 speaker model for meeting diarization.").arg(WhisperModelService::sizeText(sizes.speaker)));
}

QString WhisperModelSetupView::downloadingText(const QString& stage, double progress)
{
    const qint64 percent = static_cast<qint64>(progress * 100.0);
    return tr("Downloading %1… %2%").arg(stage).arg(percent);
}

void WhisperModelSetupView::addAction(QVBoxLayout* layout, const QString& title,
                                      void (WhisperModelSetupView::*action)())
{
    auto* button = new QPushButton(title, m_stateSection);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, action);
    layout->addWidget(button, 0, Qt::AlignLeft);
    m_actionButton = button;
}

void WhisperModelSetupView::showFailure(QVBoxLayout* layout, const QString& message, bool hostUnreachable)
{
    auto* label = new QLabel(m_stateSection);
    label->setTextFormat(Qt::PlainText);  // the message is shown as it came, never as markup
    label->setWordWrap(true);
    label->setText(message);
    label->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(label);
    if (hostUnreachable)
        layout->addWidget(makeLabel(tr(kUnreachableHelp), m_stateSection, TextScale::Text::body, false, true));
}

void WhisperModelSetupView::showReady(QVBoxLayout* layout)
{
    const std::optional<MeetingModelHealth::Failure>& failure = MeetingModelHealth::shared().failure();
    if (!failure) {
        auto* label = makeLabel(tr("Models ready"), m_stateSection);
        label->setStyleSheet(QStringLiteral("color: green;"));
        layout->addWidget(makeIconRow(QStringLiteral("emblem-ok"), label, m_stateSection));
        return;
    }
    layout->setSpacing(12);
    switch (failure->cause) {
    case MeetingModelHealth::Cause::damaged:
        showFailure(layout, tr("The meeting model's files are damaged, so meetings in other languages are recognised "
                               "as English on the dictation model. Download it again: the damaged copy is replaced "
                               "once the new one is complete."),
                    false);
        layout->addWidget(makeLabel(failure->description, m_stateSection, TextScale::Text::caption, false, true));
        showMeetingModelRefetch(layout);
        break;
    case MeetingModelHealth::Cause::missing:
        showFailure(layout, tr("The meeting model is missing, so meetings in other languages are recognised as "
                               "English on the dictation model."),
                    false);
        addAction(layout, tr(WhisperModelService::downloadMissingAction));
        break;
    case MeetingModelHealth::Cause::couldNotLoad:
        // Fetching the model again would not help here, so no download is offered.
        showFailure(layout, tr("The meeting model could not load, so meetings in other languages are recognised as "
                               "English on the dictation model."),
                    false);
        layout->addWidget(makeLabel(failure->description, m_stateSection, TextScale::Text::caption, false, true));
        break;
    }
}

void WhisperModelSetupView::showMeetingModelRefetch(QVBoxLayout* layout)
{
    const std::optional<WhisperModelService::State>& refetch = m_service.meetingModelRefetch();
    if (refetch && refetch->kind() == WhisperModelService::State::downloading) {
        auto* bar = new QProgressBar(m_stateSection);
        bar->setObjectName(QStringLiteral("refetchProgress"));
        bar->setRange(0, kProgressScale);
        bar->setValue(int(std::clamp(refetch->progress(), 0.0, 1.0) * kProgressScale));
        bar->setTextVisible(false);
        layout->addWidget(bar);
        layout->addWidget(makeLabel(downloadingText(refetch->text(), refetch->progress()), m_stateSection,
                                    TextScale::Text::caption, false, true));
        return;
    }
    if (refetch && refetch->kind() == WhisperModelService::State::failed)
        showFailure(layout, refetch->text(),
                    refetch->failure() == WhisperModelService::State::Failure::hostUnreachable);
    addAction(layout, tr(WhisperModelService::refetchMeetingModelAction), &WhisperModelSetupView::startRefetch);
}

void WhisperModelSetupView::rebuildStateSection()
{
    // The section is small; rebuilding it on each change keeps every state's content in one place.
    delete m_stateSection->layout();
    qDeleteAll(m_stateSection->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_actionButton = nullptr;

    auto* layout = new QVBoxLayout(m_stateSection);
    layout->setContentsMargins(0, 0, 0, 0);
    const WhisperModelService::State& state = m_service.state();
    switch (state.kind()) {
    case WhisperModelService::State::checking: {
        layout->setSpacing(8);
        auto* busy = new QProgressBar(m_stateSection);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        layout->addWidget(busy);
        layout->addWidget(makeLabel(tr("Checking for models…"), m_stateSection));
        break;
    }
    case WhisperModelService::State::needsDownload: {
        layout->setSpacing(12);
        const QStringList missing = missingModels();
        if (missing.size() < kAllModels) {
            // What is on disk was linked by the check; only what is missing is left to fetch.
            layout->addWidget(makeLabel(tr("Missing from this computer: %1. Only what is missing is downloaded; the "
                                           "models already here are kept.")
                                            .arg(missing.join(QStringLiteral(", "))),
                                        m_stateSection, TextScale::Text::body, false, true));
            addAction(layout, tr(WhisperModelService::downloadMissingAction));
        } else {
            layout->addWidget(makeLabel(tr("Download both speech models and the speaker model before your first "
                                           "recording or dictation."),
                                        m_stateSection, TextScale::Text::body, false, true));
            addAction(layout, tr("Download models"));
        }
        break;
    }
    case WhisperModelService::State::downloading: {
        layout->setSpacing(8);
        auto* bar = new QProgressBar(m_stateSection);
        bar->setRange(0, kProgressScale);
        bar->setValue(int(std::clamp(state.progress(), 0.0, 1.0) * kProgressScale));
        bar->setTextVisible(false);
        layout->addWidget(bar);
        layout->addWidget(makeLabel(downloadingText(state.text(), state.progress()), m_stateSection,
                                    TextScale::Text::caption, false, true));
        break;
    }
    case WhisperModelService::State::failed:
        layout->setSpacing(12);
        showFailure(layout, state.text(), state.failure() == WhisperModelService::State::Failure::hostUnreachable);
        addAction(layout, tr("Retry"));
        break;
    case WhisperModelService::State::ready:
        showReady(layout);
        break;
    }
}

void WhisperModelSetupView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the state's one action, as the default button of a sheet does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_actionButton) {
        m_actionButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WhisperModelSetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<WhisperModelService> service(&m_service);
    [](QPointer<WhisperModelService> s) -> QCoro::Task<> {
        if (s)
            co_await s->refresh();
    }(service);
}

void WhisperModelSetupView::startRefetch()
{
    QPointer<WhisperModelService> service(&m_service);
    [](QPointer<WhisperModelService> s) -> QCoro::Task<> {
        if (s)
            co_await s->refetchMeetingModel();
    }(service);
}

void WhisperModelSetupView::startDownload()
{
    QPointer<WhisperModelService> service(&m_service);
    [](QPointer<WhisperModelService> s) -> QCoro::Task<> {
        if (s)
            co_await s->downloadModels();
    }(service);
}

}  // namespace vesk
