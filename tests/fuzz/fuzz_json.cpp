// JSON field reading: any reply with any key; a reply parsed once gives the
// same members as one parsed per read.
#include "fuzzinput.h"
#include "serviceinfo/jsonvalue.h"

using namespace marovi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size, 2);
    const QString reply = QString::fromUtf8(parts[0]);
    const QString key = QString::fromUtf8(parts[1]);
    const JsonValue value = getJsonValue(reply, key);
    fuzz::require(JsonReply(reply).value(key) == value);
    const QString text = value.toText();
    fuzz::require(value.hasValue() || text.isEmpty());
    for (const char *member : {"shop_url", "new_ver_desc", "annouce"})
        (void)getJsonValue(reply, QString::fromLatin1(member)).toText();
    return 0;
}
