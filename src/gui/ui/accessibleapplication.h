// The program on the accessibility bus: the application's top-level windows
// as assistive tools and other programs see them.
#pragma once

namespace marovi {

// Makes the program show its widgets on the desktop's accessibility bus even
// when no screen reader has asked for them, so that other programs can read
// the export text, and lists under the application only the windows a user
// could see: the program's own widget windows, and any other top-level
// window (the browser's hidden drawing surface, say) only while it is shown.
// Must run before the application object exists.
void prepareAccessibility();

} // namespace marovi
