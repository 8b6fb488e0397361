#include "keytimes.h"

namespace bench {

void typeAndWait(LorvikRun& lorvik, const QString& key)
{
    const size_t from = lorvik.reportCount();
    lorvik.press(key);
    lorvik.expect({"handled " + key}, from);
}

Timings handlingTimes(LorvikRun& lorvik)
{
    Timings timings;
    for (const Report& handled : lorvik.reportsMatching("handled")) {
        const QStringList parts = handled.text.split(u' ');
        timings.elapsed[parts.value(1)].push_back(parts.value(2).toDouble() / 1000.0);
        timings.ran[parts.value(1)].push_back(parts.value(3).toDouble() / 1000.0);
    }
    return timings;
}

} // namespace bench
