/*
 * Turns a run's final status into one line of advice, choosing the way out by status kind, then by
 * whether the source is a stream, and only last by opening the file again.
 */
#include "cli/refusal_note.h"

#include <cstdio>

#include "bitmap/bmp_source.h"
#include "cli/messages.h"
#include "platform/console.h"

bool isSilentRefusal(const Status& status) {
    // Relies on the order of StatusKind: a kind inserted between these two becomes silent too.
    const bool header = status.kind >= StatusKind::kHeaderNoData && status.kind <= StatusKind::kHeaderBadOffset24;
    return header || status.kind == StatusKind::kSizeMismatch;
}

void noteSilentRefusal(const CalcRequest& request, const Status& status) {
    if (!isSilentRefusal(status) || !standardErrorIsTerminal()) return;
    RefusalNote note;
    note.status = status;
    // Must come first: calculate gives this status a null name, so the names come from the
    // request.
    if (status.kind == StatusKind::kSizeMismatch) {
        note.wayOut = RefusalWayOut::kSameSize;
        note.first = request.src1;
        note.second = request.src2;
    } else if (namesStream(status.name)) {
        note.wayOut = status.kind == StatusKind::kHeaderNotBmp ? RefusalWayOut::kExplainStream
                                                                : RefusalWayOut::kExplainAnyBmpStream;
    } else {
        // Only the plain reader refuses without a word.
        SourceFile again;
        // Any failure here, even a file gone since, gives kExplain; the note keeps the first
        // status.
        note.wayOut = openBmpSource(status.name, again, BmpReader::kAny).ok() ? RefusalWayOut::kAnyBmp
                                                                               : RefusalWayOut::kExplain;
    }
    printRefusalNote(note, stderr);
}
