#pragma once

namespace vesk {

// Stores a published value and announces it, only when it differs: every part of the session publishes its state
// this way, so a view bound to a value is never told of a change that did not happen.
template <typename Owner, typename T>
void assignPublished(Owner& owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    (owner.*changed)();
}

}  // namespace vesk
