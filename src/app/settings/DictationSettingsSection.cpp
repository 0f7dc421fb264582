#include "app/settings/DictationSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/LinuxWording.h"
#include "dictation/DictationService.h"
#include "dictation/desktop/DictationHotkeyKeys.h"

#include "widgets/PagePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

QWidget* permissionLine(bool granted, const QString& text, const QString& objectName, QWidget* parent)
{
    return PaneStyle::symbolLine(QString::fromUtf8(granted ? PaneStyle::checkmarkSymbol : PaneStyle::warningSymbol), text,
                                 Text::caption, granted ? Tint::green : Tint::orange, objectName, parent);
}

QLabel* caption(const QString& text, Tint tint, QWidget* parent)
{
    QLabel* label = PaneStyle::label(LinuxWording::apply(text), Text::caption, tint, parent);
    label->setWordWrap(true);
    return label;
}

struct Switch {
    const char* title;
    const char* objectName;
    bool (DictationService::*read)() const;
    void (DictationService::*write)(bool);
    const char* key;
};

constexpr Switch kSwitches[] = {
    {"Paste directly at cursor", "pasteDirectly", &DictationService::pasteDirectlyEnabled,
     &DictationService::setPasteDirectlyEnabled, SettingsKeys::dictationPasteDirectly},
    {"Save history to Vesk", "saveHistory", &DictationService::saveHistoryToVeskEnabled,
     &DictationService::setSaveHistoryToVeskEnabled, SettingsKeys::dictationSaveHistoryToVesk},
    {"Clean up speech", "cleanUpSpeech", &DictationService::cleanUpSpeechEnabled,
     &DictationService::setCleanUpSpeechEnabled, SettingsKeys::dictationCleanUpSpeech},
};

}  // namespace

DictationSettingsSection::DictationSettingsSection(DictationService& dictation, Desktop desktop, QWidget* parent)
    : QWidget(parent), m_dictation(dictation), m_desktop(std::move(desktop))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* hotkeyRow = new QFormLayout;
    m_hotkey = new PagePicker(this);
    m_hotkey->setObjectName(QStringLiteral("dictationHotkey"));
    for (const DictationHotkey& key : DictationHotkey::allCases())
        m_hotkey->addItem(DictationHotkeyKeys::displayName(key), key.rawValue());
    // The service still holds the key in force when it is told the new one, so it can tell that fn is left.
    connect(m_hotkey, &QComboBox::currentIndexChanged, &m_dictation, [dictation = &m_dictation](int index) {
        if (index >= 0)
            dictation->setHotkey(DictationHotkey::allCases().at(index));
    });
    hotkeyRow->addRow(QStringLiteral("Dictate hotkey"), m_hotkey);
    layout->addLayout(hotkeyRow);
    addSwitches(layout);
    addPermissions(layout);
    m_maxDurationHint = caption(QString(), Tint::secondary, this);
    m_maxDurationHint->setObjectName(QStringLiteral("maxDurationHint"));
    layout->addWidget(m_maxDurationHint);

    for (auto signal : {&DictationService::dictationHotkeyChanged, &DictationService::pasteDirectlyEnabledChanged,
                        &DictationService::saveHistoryToVeskEnabledChanged,
                        &DictationService::cleanUpSpeechEnabledChanged, &DictationService::accessibilityGrantedChanged,
                        &DictationService::inputMonitoringGrantedChanged, &DictationService::maxDurationHintChanged})
        connect(&m_dictation, signal, this, &DictationSettingsSection::follow);
    follow();
}

void DictationSettingsSection::addSwitches(QVBoxLayout* layout)
{
    for (const Switch& entry : kSwitches) {
        auto* box = new QCheckBox(QString::fromLatin1(entry.title), this);
        box->setObjectName(QString::fromLatin1(entry.objectName));
        // Only the user's clicks write: the section showing the service's value is not a choice.
        connect(box, &QCheckBox::clicked, &m_dictation, [dictation = &m_dictation, entry](bool on) {
            (dictation->*entry.write)(on);
            SettingsStore::setValue(entry.key, on);
        });
        layout->addWidget(box);
        m_switches.append(box);
    }
    m_pasteHelp = caption(QString(), Tint::secondary, this);
    m_pasteHelp->setObjectName(QStringLiteral("pasteHelp"));
    layout->addWidget(m_pasteHelp);
    m_cleanUpHelp = caption(QString(), Tint::secondary, this);
    m_cleanUpHelp->setObjectName(QStringLiteral("cleanUpHelp"));
    layout->addWidget(m_cleanUpHelp);
}

void DictationSettingsSection::addPermissions(QVBoxLayout* layout)
{
    m_accessibilityGranted = permissionLine(true, QStringLiteral("Accessibility: Granted"),
                                            QStringLiteral("accessibilityGranted"), this);
    layout->addWidget(m_accessibilityGranted);
    auto* missing = new QPushButton(
        QString::fromUtf8(PaneStyle::warningSymbol) +
            QStringLiteral(" Accessibility: Not granted \u2014 switch on the desktop\u2019s accessibility support"),
        this);
    missing->setObjectName(QStringLiteral("accessibilityMissing"));
    missing->setFlat(true);
    missing->setFont(PaneStyle::font(Text::caption));
    PaneStyle::setTint(missing, Tint::orange);
    connect(missing, &QPushButton::clicked, this, &DictationSettingsSection::switchOnAccessibility);
    layout->addWidget(missing, 0, Qt::AlignLeft);
    m_accessibilityMissing = missing;
    // The hotkey is heard through the X server's input extension: there is no switch to open, only the session
    // to choose at login.
    m_inputMonitoringGranted = permissionLine(true, QStringLiteral("Input Monitoring: Granted"),
                                              QStringLiteral("inputMonitoringGranted"), this);
    layout->addWidget(m_inputMonitoringGranted);
    m_inputMonitoringMissing =
        permissionLine(false, QStringLiteral("Input Monitoring: Not available \u2014 log in to an X11 (Xorg) session"),
                       QStringLiteral("inputMonitoringMissing"), this);
    layout->addWidget(m_inputMonitoringMissing);
    m_hotkeyUnavailable = caption(QString(), Tint::secondary, this);
    m_hotkeyUnavailable->setObjectName(QStringLiteral("hotkeyUnavailable"));
    layout->addWidget(m_hotkeyUnavailable);
}

void DictationSettingsSection::follow()
{
    {
        const QSignalBlocker quiet(m_hotkey);
        m_hotkey->setCurrentIndex(static_cast<int>(DictationHotkey::allCases().indexOf(m_dictation.dictationHotkey())));
    }
    for (qsizetype i = 0; i < m_switches.size(); ++i)
        m_switches.at(i)->setChecked((m_dictation.*kSwitches[i].read)());
    m_pasteHelp->setText(LinuxWording::apply(
        m_dictation.pasteDirectlyEnabled()
            ? QStringLiteral("Inserts at the cursor when possible (including \u2318V in apps like Cursor/Spark). Your "
                             "clipboard is restored afterward. If insert fails, a panel appears \u2014 tap Copy only "
                             "when you want it on the clipboard.")
            : QStringLiteral("Always show the result panel; tap Copy when you want the text on the clipboard (won\u2019t "
                             "touch the clipboard until then).")));
    m_cleanUpHelp->setText(LinuxWording::apply(
        m_dictation.cleanUpSpeechEnabled()
            ? QStringLiteral("Removes fillers/repeats, keeps the phrase after cues like \u201Cno wait\u201D, and formats "
                             "spoken structure: \u201Cnew paragraph\u201D, \u201Cbullet\u201D, \u201Cnumber one\u201D, "
                             "\u201Cfirst\u2026 second\u2026 third\u2026\u201D, and salutations like \u201CHi Varel\u201D "
                             "or \u201CTo Odrin\u201D.")
            : QStringLiteral("Transcription is delivered exactly as Whisper heard it.")));

    m_accessibilityGranted->setVisible(m_dictation.accessibilityGranted());
    m_accessibilityMissing->setVisible(!m_dictation.accessibilityGranted());
    m_inputMonitoringGranted->setVisible(m_dictation.inputMonitoringGranted());
    m_inputMonitoringMissing->setVisible(!m_dictation.inputMonitoringGranted());
    const QString reason = m_dictation.dictationHotkey() == DictationHotkey::fn
        ? DictationHotkeyKeys::unavailableReason(DictationHotkey::fn)
        : (m_desktop.hotkeyUnavailableReason ? m_desktop.hotkeyUnavailableReason() : QString());
    m_hotkeyUnavailable->setText(LinuxWording::apply(reason));
    m_hotkeyUnavailable->setVisible(!reason.isEmpty());

    const std::optional<QString> hint = m_dictation.maxDurationHint();
    m_maxDurationHint->setText(LinuxWording::apply(hint.value_or(QString())));
    m_maxDurationHint->setVisible(hint.has_value());
}

void DictationSettingsSection::switchOnAccessibility()
{
    const QPointer<DictationService> dictation(&m_dictation);
    [](std::function<QCoro::Task<bool>()> switchOn, QPointer<DictationService> dictation) -> QCoro::Task<> {
        if (switchOn) {
            QCoro::Task<bool> request = switchOn();
            co_await std::move(request);
        }
        if (dictation)
            co_await dictation->refreshPermissions();
    }(m_desktop.switchOnAccessibility, dictation);
}

}  // namespace vesk
