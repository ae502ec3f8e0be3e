// The four firmware image kinds and every fact that depends on the kind, in one list that the
// tool, the run report and the simulated library all read.
#ifndef QX40_PRINTERLIB_IMAGE_KINDS_H
#define QX40_PRINTERLIB_IMAGE_KINDS_H

#include <stdint.h>
#include <stdio.h>

// One line per kind, in the order the run sends them: the enumerator's suffix, the name (also
// the settings section and the readout's header), the code the library's start of download
// receives (the codes do not follow the step order), whether the image takes the settings'
// RESET flag (the USB image always goes with 0), the kind's block in the readout (1 to 4, the
// readout's own order) and the offset of that block in the engine-information record.
#define QX40_IMAGE_KINDS(X)      \
    X(Usb, "USB", 6, 0, 3, 191)  \
    X(Main, "MAIN", 1, 1, 1, 39) \
    X(Dsp, "DSP", 0, 1, 2, 115)  \
    X(Table, "TABLE", 2, 1, 4, 229)

#define QX40_KIND_ENUMERATOR(suffix, name, code, takesReset, readoutBlock, blockOffset) \
    kImage##suffix,
enum ImageKind { QX40_IMAGE_KINDS(QX40_KIND_ENUMERATOR) kImageKindCount };
#undef QX40_KIND_ENUMERATOR

typedef struct ImageKindFacts {
    const char* name;
    int32_t libraryCode;
    int takesReset;
    int readoutBlock;  // 1 MAIN, 2 DSP, 3 USB, 4 TABLE
    int blockOffset;
} ImageKindFacts;

#define QX40_KIND_FACTS(suffix, name, code, takesReset, readoutBlock, blockOffset) \
    {name, code, takesReset, readoutBlock, blockOffset},
inline constexpr ImageKindFacts kImageKinds[kImageKindCount] = {QX40_IMAGE_KINDS(QX40_KIND_FACTS)};
#undef QX40_KIND_FACTS

// The fields of one program block of the engine-information record, at offsets within the
// block: texts that end at their first zero byte or fill their length, then the version.
enum {
    kProgramNameOffset = 0,
    kProgramNameLength = 8,
    kProgramTypeOffset = 8,
    kProgramTypeLength = 16,
    kCreateDateOffset = 24,
    kCreateDateLength = 10,
    kVersionMajorOffset = 34,
    kVersionMinorOffset = 35,
    kProgramBlockLength = 36,
};

enum { kVersionTextSize = 8 };

// A version as the readout prints it, "03.02": the form the settings' expected versions, the
// report and the history write too, so that any two compare as text.
inline void VersionText(uint8_t major, uint8_t minor, char (&text)[kVersionTextSize]) {
    snprintf(text, sizeof text, "%.2x.%.2x", major, minor);
}

// The version of `kind` that the engine-information record `record` shows.
inline void ShownVersionText(const uint8_t* record, int kind, char (&text)[kVersionTextSize]) {
    const uint8_t* block = record + kImageKinds[kind].blockOffset;
    VersionText(block[kVersionMajorOffset], block[kVersionMinorOffset], text);
}

// The kind whose library code is `code`, or -1.
inline int ImageKindOfCode(int32_t code) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (kImageKinds[k].libraryCode == code) return k;
    }
    return -1;
}

// The kind whose block comes `readoutBlock`-th (1 to 4) in the readout, or -1.
inline int ImageKindOfReadoutBlock(int readoutBlock) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (kImageKinds[k].readoutBlock == readoutBlock) return k;
    }
    return -1;
}

#endif
