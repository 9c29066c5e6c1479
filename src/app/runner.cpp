// Headless runner (being written).
