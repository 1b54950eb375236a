/*
 * Holds the single process-wide AppState, which resetAppState overwrites with default values.
 */
#include "app/appstate.h"

namespace marovi {

AppState &appState()
{
    static AppState state;
    return state;
}

void resetAppState()
{
    appState() = AppState{};
}

} // namespace marovi
