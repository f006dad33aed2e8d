#pragma once

// The APE-family members share one target body: read the input, and when its last byte says so,
// save new fields (in place) and read the result again.

#include "fuzz_file.h"
#include "readers/apetag.h"

template <class Member>
int FuzzApeFamilyMember(const uint8_t* data, size_t size, const char* suffix) {
    static Member member{TCodePage(QStringLiteral("Windows-1251"))};
    const QString path = FuzzFile(data, size, suffix);
    member.SetFilename(path);
    if (size > 0 && data[size - 1] & 1) {
        member.SetTitle(QStringLiteral("Fuzz"));
        member.SetTrack(uint8_t(data[0]));
        member.SetLyrics(QString(data[size - 1] & 2 ? 3000 : 3, QLatin1Char('l')));
        if (member.SaveTag())
            member.SetFilename(path);
    }
    return 0;
}
