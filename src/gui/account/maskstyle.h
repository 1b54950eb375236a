// The password box shows every character as "*"; Qt's own styles use
// another mask character.
#pragma once

class QLineEdit;

namespace marovi {

// Puts box into password mode with "*" as the mask character.
void maskWithAsterisks(QLineEdit *box);

} // namespace marovi
