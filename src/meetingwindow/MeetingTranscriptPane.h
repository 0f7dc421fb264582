#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vesk {

class TranscriptWindowView;

// The meeting pane's status banners and transcript bubbles, with speaker naming in
// place. Rebuilt from the session's state whenever that changes; the name field is left alone while the user
// types, so a rebuild never takes the text cursor away.
class MeetingTranscriptPane : public QWidget {
    Q_OBJECT
public:
    explicit MeetingTranscriptPane(TranscriptWindowView& view, QWidget* parent = nullptr);

    void rebuild();
    // Only the banners: they change every second during a recording, the transcript does not.
    void rebuildBanners();

private:
    void addBanners();
    void addBubbles();
    QWidget* bubble(int segmentIndex, bool insideNamingRow);
    QWidget* namingRow(int segmentIndex);
    bool canName(int segmentIndex) const;
    void syncNameFields();

    TranscriptWindowView& m_view;
    QVBoxLayout* m_banners = nullptr;
    QVBoxLayout* m_bubbles = nullptr;
};

}  // namespace vesk
