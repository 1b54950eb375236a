// Set-up that the embedded browser needs before the application object exists.
#pragma once

namespace marovi {

// Shares OpenGL contexts as Qt WebEngine requires and, only when the program
// runs as root, switches off the browser's sandbox, which cannot start then.
void prepareWebEngine();

} // namespace marovi
