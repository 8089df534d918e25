// Whether this process runs in a network namespace of its own with nothing but loopback (as
// scripts/test runs every test). Tests that would make the resolver look up a name that is not
// in the hosts file run only then: outside such a namespace the look-up would go to a real
// name server.
#pragma once

bool OnlyLoopbackNetwork();
