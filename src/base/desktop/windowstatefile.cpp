/*
 * Reads and writes the window's size, position and maximized flag as a small JSON object at one
 * path. read() accepts only whole numbers within window-system limits, requires a size, and keeps
 * a position only when both x and y are valid. write() stores the same members through
 * replaceFile(), after makePrivateFolder() has made the folders.
 */
#include "desktop/windowstatefile.h"

#include "desktop/xdgfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace marovi {

namespace {

// Window systems take coordinates and sizes of 16 bits.
constexpr int kMaxCoordinate = 32767;
// A state file is a few dozen bytes: a larger one is not ours.
constexpr qint64 kMaxFileSize = 4096;

// The member as a whole number within [low, high], else nothing.
std::optional<int> wholeNumber(const QJsonObject &object, const QString &key, int low, int high)
{
    // Only JSON numbers count: a string such as "800" or a missing member gives nothing.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, so the conversion to int only sees values that fit;
    // 800.5 then fails because int gives 800.
    if (!(number >= low && number <= high) || number != int(number))
        return std::nullopt;
    return int(number);
}

} // namespace

std::optional<WindowState> WindowStateFile::read() const
{
    QFile file(m_path);
    // A missing file or a folder fails isFile(); an oversized file is refused before anything is
    // read.
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly) ||
        file.size() > kMaxFileSize)
        return std::nullopt;
    // At most the size limit is read, so a file that grew after the size check is cut short.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileSize));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto width = wholeNumber(object, QStringLiteral("width"), 1, kMaxCoordinate);
    const auto height = wholeNumber(object, QStringLiteral("height"), 1, kMaxCoordinate);
    // Without both width and height no state comes back at all; position and maximized are
    // optional.
    if (!width || !height)
        return std::nullopt;
    WindowState state;
    state.size = QSize(*width, *height);
    const auto x = wholeNumber(object, QStringLiteral("x"), -kMaxCoordinate, kMaxCoordinate);
    const auto y = wholeNumber(object, QStringLiteral("y"), -kMaxCoordinate, kMaxCoordinate);
    // A lone x or y is dropped, which leaves the position unknown.
    if (x && y)
        state.position = QPoint(*x, *y);
    // An absent or non-boolean member means not maximized.
    state.maximized = object.value(QStringLiteral("maximized")).toBool(false);
    return state;
}

bool WindowStateFile::write(const WindowState &state) const
{
    // An empty path means there is nowhere to save.
    if (m_path.isEmpty() || !makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return false;
    QJsonObject object{{QStringLiteral("width"), state.size.width()},
                       {QStringLiteral("height"), state.size.height()},
                       {QStringLiteral("maximized"), state.maximized}};
    // x and y are written only together, as read() accepts them only together.
    if (state.position) {
        object.insert(QStringLiteral("x"), state.position->x());
        object.insert(QStringLiteral("y"), state.position->y());
    }
    // The owner alone may read and write the file.
    return replaceFile(m_path, QJsonDocument(object).toJson(),
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString WindowStateFile::defaultPath(const QProcessEnvironment &environment)
{
    return xdgStateHome(environment) + QStringLiteral("/marovi/window.json");
}

} // namespace marovi
