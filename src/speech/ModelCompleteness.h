#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace vesk {

class SpeechRecognizerFactory;

// Whether a variant folder holds every file of the model at its full size, as the recogniser that reads the model
// judges it; without a recogniser nothing can tell, and every folder counts as complete.
class ModelCompleteness {
public:
    explicit ModelCompleteness(std::shared_ptr<const SpeechRecognizerFactory> factory) : m_factory(std::move(factory)) {}

    bool holds(const QString& variantFolder) const;

    // The model in place while leftovers are mended, and whether it is complete. Reading a model's files is left
    // until something depends on it: most checks find nothing to mend at all.
    class InPlace {
    public:
        // `knownDamaged`: the model in place is known to be damaged, whatever its files look like.
        InPlace(const ModelCompleteness& completeness, std::optional<QString> folder, bool knownDamaged)
            : m_completeness(completeness), m_folder(std::move(folder)), m_knownDamaged(knownDamaged)
        {
        }

        const std::optional<QString>& folder() const { return m_folder; }
        bool complete();
        // A complete copy has been put in place at `folder`.
        void replacedBy(const QString& folder);

    private:
        const ModelCompleteness& m_completeness;
        std::optional<QString> m_folder;
        bool m_knownDamaged;
        std::optional<bool> m_complete;
    };

private:
    std::shared_ptr<const SpeechRecognizerFactory> m_factory;
};

}  // namespace vesk
