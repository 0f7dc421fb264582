#include "platform/linux/NoFnKeyPreferences.h"

namespace vesk {

KeyboardPreferences& KeyboardPreferences::shared()
{
    static NoFnKeyPreferences preferences;
    return preferences;
}

}  // namespace vesk
