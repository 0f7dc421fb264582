#pragma once

namespace vesk {

class KeyboardPreferences;

// Keeps the desktop's own use of the fn key out of the way while fn is the dictation hotkey: sets the key's
// action to "do nothing", keeps the user's previous value in the settings store and puts it back when the
// hotkey changes away from fn or the application quits. Main thread only.
class FnKeyBehavior {
public:
    // The value written while fn is the hotkey.
    static constexpr long long doNothing = 0;
    // The backup that says the preference held no value before.
    static constexpr long long noValueBackup = -1;

    explicit FnKeyBehavior(KeyboardPreferences& preferences);

    void apply();
    void restore();

private:
    KeyboardPreferences& m_preferences;
};

}  // namespace vesk
