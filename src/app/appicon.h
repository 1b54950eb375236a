#pragma once

#include <QIcon>

namespace marovi {

// The program's own icon, drawn at the usual sizes.
QIcon appIcon();

} // namespace marovi
