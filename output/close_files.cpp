/*
 * The bits of fileFlags alone decide what is closed, so a repeated call closes nothing more.
 */
#include "output/close_files.h"

#include "core/resident_state.h"
#include "platform/services.h"

void closeFiles() {
    if ((residentState.fileFlags & readFileOpen) != 0) dosClose(residentState.readHandle);
    if ((residentState.fileFlags & writeFileOpen) != 0) dosClose(residentState.writeHandle);
    residentState.fileFlags = 0;
}
