// Optimised code checks the shapes of the objects it reads, and the engine lets a shape go
// once no object of it is left: after a full collection that code runs unoptimised until it
// is compiled again. Objects kept here hold their shapes. (A module constant that no function
// reads does not: it is let go once the module has run.)

const kept: object[] = [];

/** Keeps `object`, and with it its shape, for as long as the program runs. */
export function keepShape(object: object): void {
  kept.push(object);
}
