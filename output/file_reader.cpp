#include "output/file_reader.h"

#include "core/resident_state.h"
#include "platform/services.h"

void closeFiles() {
    if ((residentState.fileFlags & readFileOpen) != 0) dosClose(residentState.readHandle);
    if ((residentState.fileFlags & writeFileOpen) != 0) dosClose(residentState.writeHandle);
    residentState.fileFlags = 0;
}

// Not yet: no file is read, so none is ever open for the close key.
void readNextSection() {}
void closeReadFileOnRequest() {}
