// Two pages side by side: which pages of a title share a spread. Pages pair up from the first
// (or, shifted for a cover, from the second); a page wider than tall already holds two printed
// pages, so it stands alone and the pairing after it starts afresh.
const ReaderSpreads = (() => {
  // The spreads of `count` pages, each a list of page indexes in page order. `wide` tells the
  // pages known to be wider than tall; a page not yet seen counts as an ordinary one.
  function spreadsOf(count, wide, shifted, two) {
    const spreads = [];
    let page = 0;
    if (two && shifted && count > 0) {
      spreads.push([0]);
      page = 1;
    }
    while (page < count) {
      if (two && page + 1 < count && !wide.has(page) && !wide.has(page + 1)) {
        spreads.push([page, page + 1]);
        page += 2;
      } else {
        spreads.push([page]);
        page += 1;
      }
    }
    return spreads;
  }

  function spreadIndexOf(spreads, page) {
    const at = spreads.findIndex((spread) => spread.includes(page));
    return at < 0 ? 0 : at;
  }

  // The pages of a spread from left to right: right to left puts the first page on the right.
  const leftToRight = (spread, rtl) => (rtl ? [...spread].reverse() : spread);


  return { spreadsOf, spreadIndexOf, leftToRight };
})();
