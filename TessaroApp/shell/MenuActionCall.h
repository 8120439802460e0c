#pragma once

#include <functional>
#include <utility>

// The window hands its menus new actions on every change, often from inside the
// very operation a menu item started (opening a folder or the export sheet
// refreshes the window). Calling a copy keeps the running operation, and what it
// captured, alive until it returns, whatever the menu is handed meanwhile.
template <typename Result, typename... Args>
Result callCopy(const std::function<Result(Args...)> &operation, Args... args)
{
    const std::function<Result(Args...)> running = operation;
    return running(std::forward<Args>(args)...);
}
