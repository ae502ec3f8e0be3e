// qx40fwup --sha256 FILE...: the digests a technician puts in the settings (SHA256=) and in a
// rehearsal kit's [IMAGES], without another tool.
#ifndef QX40_APP_IMAGE_DIGESTS_H
#define QX40_APP_IMAGE_DIGESTS_H

// Prints a line "DIGEST  FILE" for each file the arguments name (on Windows a wildcard names the
// files it matches), as sha256sum does, then the settings lines to paste, each after a note line
// that names its file. A file that cannot be read gets an error line. Answers 0 when every file
// was read, 1 otherwise.
int PrintImageDigests(char** arguments, int argumentCount);

#endif
