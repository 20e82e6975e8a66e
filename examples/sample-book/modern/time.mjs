// Formats a place in the page's video as "2.5 s of 4.0 s".
export function describeTime(at, length) {
    const total = Number.isFinite(length) ? ` of ${length.toFixed(1)} s` : "";
    return `${at.toFixed(1)} s${total}`;
}
