// ZipArchive over libzip: the archive is opened read-only with its consistency checked;
// an entry is read in blocks into a file, never past its stored size, and a short or long
// read or a checksum that does not match fails the entry.
#pragma once

#include "platform/Zip.h"

// Makes OpenZipArchive() open archives with libzip.
void InstallLibZipOpener();
