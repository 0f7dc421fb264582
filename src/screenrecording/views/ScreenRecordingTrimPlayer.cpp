#include "screenrecording/views/ScreenRecordingTrimPlayer.h"

#include <QAudioOutput>
#include <QFontDatabase>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>
#include <tuple>

namespace vesk {

const QString ScreenRecordingTrimPlayer::playTitle = QStringLiteral("Play");
const QString ScreenRecordingTrimPlayer::pauseTitle = QStringLiteral("Pause");

namespace {

constexpr int kControlMargin = 10;
constexpr int kLabelGap = 10;
constexpr int kTimePointSize = 11;
constexpr double kCornerRadius = 10.0;
constexpr double kMillisecondsPerSecond = 1000.0;
// The time is drawn over the take, whose colours can be anything: light digits on a dark plate of their own stand
// out on every picture as the page's labels do on the window (white on the plate over a white picture is still
// above 7:1).
constexpr auto kTimePlateStyle =
    "QLabel { color: white; background: rgba(0, 0, 0, 166); border-radius: 4px; padding: 1px 6px; }";

QUrl mediaAddress(const QString& fileURL)
{
    const QUrl asURL(fileURL);
    if (asURL.isLocalFile())
        return asURL;
    return QUrl::fromLocalFile(fileURL);
}

}  // namespace

ScreenRecordingTrimPlayer::ScreenRecordingTrimPlayer(QWidget* parent)
    : QWidget(parent), m_button(new QPushButton(playTitle, this)), m_time(new QLabel(formatTime(0), this))
{
    QFont timeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    timeFont.setPointSize(kTimePointSize);
    m_time->setFont(timeFont);
    m_time->setStyleSheet(QLatin1String(kTimePlateStyle));
    connect(m_button, &QPushButton::clicked, this, &ScreenRecordingTrimPlayer::togglePlay);
    m_positionCheck.setInterval(positionCheckInterval);
    connect(&m_positionCheck, &QTimer::timeout, this, [this] {
        updateTimeLabel();
        stopAtTrimEnd();
        keepPausedInsideRange();
    });
    placeControls();
}

ScreenRecordingTrimPlayer::~ScreenRecordingTrimPlayer()
{
    teardown();
}

void ScreenRecordingTrimPlayer::update(const QString& fileURL, double trimStart, double trimEnd)
{
    if (m_currentURL != fileURL) {
        // A new file starts at its own trim start, not at a position of the last file that its range holds.
        std::tie(m_trimStart, m_trimEnd) = clampedRange(trimStart, trimEnd);
        load(fileURL);
    }
    setTrim(trimStart, trimEnd);
}

void ScreenRecordingTrimPlayer::load(const QString& fileURL)
{
    teardown();
    m_currentURL = fileURL;
    m_player = std::make_unique<QMediaPlayer>();
    m_audio = new QAudioOutput(m_player.get());
    m_sink = new QVideoSink(m_player.get());
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_picture = frame.toImage();
        update();
    });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            handlePlayedToEnd();
    });
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this] { updateTimeLabel(); });
    // A file is seekable only once it is loaded; the position asked for before then is applied here.
    connect(m_player.get(), &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable)
            keepInsideRange();
    });
    m_player->setSource(mediaAddress(fileURL));
    // Paused rather than stopped: a paused player shows the picture at every position it is moved to.
    m_player->pause();
    m_positionCheck.start();
    seek(m_trimStart);
    updateTimeLabel();
}

void ScreenRecordingTrimPlayer::teardown()
{
    m_positionCheck.stop();
    if (m_player) {
        m_player->disconnect(this);
        m_sink->disconnect(this);
        m_player->stop();
    }
    m_player.reset();
    m_audio = nullptr;
    m_sink = nullptr;
    m_picture = QImage();
    m_currentURL.reset();
    m_button->setText(playTitle);
    updateTimeLabel();
    update();
}

std::pair<double, double> ScreenRecordingTrimPlayer::clampedRange(double start, double end)
{
    const double first = start >= 0 ? start : 0.0;  // not a number fails the comparison too
    const double last = first + shortestRange <= end ? end : first + shortestRange;
    return {first, last};
}

void ScreenRecordingTrimPlayer::setTrim(double start, double end)
{
    std::tie(m_trimStart, m_trimEnd) = clampedRange(start, end);
    if (!m_player)
        return;
    keepInsideRange();
    updateTimeLabel();
}

void ScreenRecordingTrimPlayer::keepInsideRange()
{
    const double position = positionSeconds();
    // A seek lands on a whole millisecond, so the start is compared as the seek rounds it.
    const double start = std::round(m_trimStart * kMillisecondsPerSecond) / kMillisecondsPerSecond;
    if (!std::isfinite(position) || position < start || position > m_trimEnd)
        seek(m_trimStart);
}

void ScreenRecordingTrimPlayer::keepPausedInsideRange()
{
    // A seek asked for while the player still settles the one before can be lost, leaving the position (and the
    // picture with it) outside the range; a paused player is moved again here. A start that cannot be reached
    // (past the file's end, or in a file whose length is not known) is not chased.
    if (!m_player || isPlaying() || !m_player->isSeekable())
        return;
    const qint64 length = m_player->duration();
    if (length <= 0 || m_trimStart * kMillisecondsPerSecond > double(length))
        return;
    keepInsideRange();
}

void ScreenRecordingTrimPlayer::togglePlay()
{
    if (!m_player)
        return;
    if (isPlaying()) {
        m_player->pause();
        m_button->setText(playTitle);
        return;
    }
    const double position = positionSeconds();
    if (!std::isfinite(position) || position >= m_trimEnd - replayMargin || position < m_trimStart)
        seek(m_trimStart);
    m_player->play();
    m_button->setText(pauseTitle);
}

void ScreenRecordingTrimPlayer::stopAtTrimEnd()
{
    if (!m_player || !isPlaying())
        return;
    const double position = positionSeconds();
    if (!std::isfinite(position) || m_trimEnd > position)
        return;
    m_player->pause();
    seek(m_trimStart);
    m_button->setText(playTitle);
}

void ScreenRecordingTrimPlayer::handlePlayedToEnd()
{
    if (m_player)
        seek(m_trimStart);
    m_button->setText(playTitle);
    updateTimeLabel();
}

bool ScreenRecordingTrimPlayer::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

double ScreenRecordingTrimPlayer::positionSeconds() const
{
    if (!m_player)
        return std::nan("");
    return double(m_player->position()) / kMillisecondsPerSecond;
}

void ScreenRecordingTrimPlayer::seek(double seconds)
{
    m_player->setPosition(qint64(std::llround(seconds * kMillisecondsPerSecond)));
}

QString ScreenRecordingTrimPlayer::buttonTitle() const
{
    return m_button->text();
}

QString ScreenRecordingTrimPlayer::timeText() const
{
    return m_time->text();
}

QString ScreenRecordingTrimPlayer::formatTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const qint64 whole = qint64(seconds);
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

void ScreenRecordingTrimPlayer::updateTimeLabel()
{
    m_time->setText(formatTime(m_player ? positionSeconds() : 0.0));
}

void ScreenRecordingTrimPlayer::placeControls()
{
    m_button->adjustSize();
    m_time->adjustSize();
    const int buttonTop = height() - kControlMargin - m_button->height();
    m_button->move(kControlMargin, buttonTop);
    m_time->move(m_button->geometry().right() + 1 + kLabelGap, buttonTop + (m_button->height() - m_time->height()) / 2);
}

void ScreenRecordingTrimPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void ScreenRecordingTrimPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(rounded);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }
}

}  // namespace vesk
