// The shape of a signed program's certificate table, checked on the held file before the
// system is asked about its signature. The signature covers the whole file except this table,
// so any byte the table holds beyond the one signature is unsigned data that the program could
// still read. The only shape accepted: the security directory ends at the end of the file and
// holds exactly one WIN_CERTIFICATE, of revision 2.0 and PKCS#7 signed data, whose length is
// its 8-byte header plus the signature's DER encoding, or that rounded up to a multiple of 8;
// the directory's size is the DER-based length rounded up to 8, and the bytes of that rounding
// are zero.
#pragma once
#include "sys/Files.h"

bool HasOneExactCertificate(const sys::FileHold& file);
