// Roster operations (being written).
