// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input, output and error as tvcards found them. A daemon that
// closed its descriptors may start it with any of 0, 1 and 2 closed; the
// next file tvcards opens then gets that number, and whatever went to the
// stream would go into that file (a message into a table being written, the
// hardware list read as standard input). tvcards leaves the descriptors as
// they are: a stream whose descriptor was closed is made one that fails
// every read and write with EBADF, whatever file gets its number later.
#ifndef TVCARDS_STD_STREAMS_H
#define TVCARDS_STD_STREAMS_H

namespace tvcards
{

// Looks at 0, 1 and 2 once, first thing, before anything is opened;
// false when there is no memory for a stream that stands for one.
bool hold_closed_streams();

// Whether descriptor FD (0, 1 or 2) was closed when tvcards started.
bool std_stream_closed(int fd);

} // namespace tvcards

#endif
