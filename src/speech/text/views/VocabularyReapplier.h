#pragma once

namespace vesk {

// What the vocabulary settings need of the meeting session: after the user adds or edits a correction, the
// transcript the session shows is corrected again with the stored list, at once. Implemented by the session (or
// an adapter around it); called on the main thread.
class VocabularyReapplier {
public:
    virtual ~VocabularyReapplier() = default;
    virtual void reapplyVocabularyCorrections() = 0;
};

}  // namespace vesk
