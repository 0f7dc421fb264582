#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vesk {

// The parameters of the diarization engine, read from the three model folders of a speaker-model folder. Each
// model folder holds one "parameters.json": the segmenter's says how audio is framed and where speech and speaker
// changes are, the embedder's which voice statistics describe a stretch of speech, and the projector's how those
// statistics are mapped into the space where the clustering compares them. The shipped files are the only source
// of the values; nothing here has a built-in default.

struct FrameAnalysisParameters {
    int sampleRate = 0;
    int frameLength = 0;          // samples per analysis frame
    int hop = 0;                  // samples between frame starts
    int fftSize = 0;
    float preEmphasis = 0;
    int melBands = 0;
    float minFrequency = 0;
    float maxFrequency = 0;
    int cepstra = 0;              // cepstral coefficients 1…cepstra (the level coefficient 0 is left out)
    float dynamicRangeDb = 0;     // mel bands further below the frame's loudest band are raised to this depth
    int pitchWindow = 0;          // samples of the pitch analysis, centred on the frame
    float minPitch = 0;
    float maxPitch = 0;
    float voicingThreshold = 0;   // normalised autocorrelation a frame needs to count as voiced
};

struct ActivityParameters {
    float floorPercentile = 0;    // frame level taken as the background
    float peakPercentile = 0;     // frame level taken as loud speech
    float thresholdRatio = 0;     // speech threshold between background (0) and loud speech (1)
    float maxDepthDb = 0;         // the threshold is never further than this below loud speech
    float minimumPeakDb = 0;      // quieter recordings hold no speech at all
    float minimumSpeech = 0;      // seconds; shorter bursts are dropped
    float minimumSilence = 0;     // seconds; shorter pauses are bridged
    float padding = 0;            // seconds added around every stretch of speech in the result
};

struct ChangeParameters {
    float window = 0;             // seconds compared on either side of a candidate change
    float step = 0;               // seconds between candidates
    float threshold = 0;          // distance a change needs
    float minimumSegment = 0;     // seconds between changes
    float maximumPiece = 0;       // longer segments are cut into equal pieces before clustering
};

struct ProjectionParameters {
    int inputDimension = 0;
    int outputDimension = 0;
    std::vector<float> mean;      // subtracted from the statistics
    std::vector<float> matrix;    // row-major, outputDimension × inputDimension
    float angleScale = 0;         // widening of the angle between two embeddings before it becomes a distance
    float minimumUnit = 0;        // seconds of speech a piece needs to take part in the clustering
    float minimumSpeaker = 0;     // seconds of speech a group needs to stand as a speaker of its own
    int maximumUnits = 0;         // pieces clustered together at most; the rest join the nearest speaker
};

struct DiarizationModel {
    FrameAnalysisParameters frames;
    ActivityParameters activity;
    ChangeParameters change;
    ProjectionParameters projection;
    QString folder;

    // Statistics per stretch: mean and spread of each cepstral coefficient, then voiced share, mean and spread of
    // the log pitch.
    int statisticsDimension() const { return 2 * frames.cepstra + 3; }

    // Reads and checks the three parameter files below `folder`. Throws vesk::Error naming the file at fault.
    static DiarizationModel load(const QString& folder);

    // The model folders below a speaker-model folder, in the order segmenter, embedder, projector, and the file
    // each holds.
    static QString segmenterFolder();
    static QString embedderFolder();
    static QString projectorFolder();
    static QString parametersFileName();
    // Every file a complete speaker-model folder holds, relative to it.
    static QStringList files();
};

}  // namespace vesk
