#pragma once
// File > Recover Kept Session: the sessions kept aside in the work folder are listed, newest
// first, with when each last recorded a point, its map and its points; the one chosen is
// recovered as start-up recovers the last session, on its own picture. As Open does, the current
// journal is emptied and the document reset first (the caller has offered to save). The kept
// copy stays as it is, so it can be recovered again.

struct DigitizerContext;

void RecoverKeptSession(DigitizerContext &ctx);
