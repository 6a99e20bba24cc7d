// Finding a title in the library: the search text, the order and the filter, and the cards shown a
// batch at a time, so that a library of thousands of titles shows at once and answers each key.
const LibraryFinder = (() => {
  const SORTS = ['saved', 'read', 'title'];
  const FILTERS = ['all', 'reading', 'unread', 'stopped'];
  // The desktop's languages; under the C locale the engine would sort by code points, so the
  // POSIX variant is passed over for a language's own order.
  const languages = [...(navigator.languages || [navigator.language])]
    .map((tag) => String(tag).replace(/-u-va-posix$/i, ''))
    .filter((tag) => !/^(c|posix)$/i.test(tag));
  const collator = new Intl.Collator([...languages, 'en'], { numeric: true, sensitivity: 'base' });

  // Case and accents left aside: "pokemon" finds "Pokémon".
  const fold = (text) => text.normalize('NFKD').replace(/\p{M}/gu, '').toLocaleLowerCase();

  // Every word of the search appears in the title.
  function matcher(search) {
    const words = fold(search).split(/\s+/).filter(Boolean);
    return (folded) => words.every((word) => folded.includes(word));
  }

  // The titles in the chosen order. `items` come in the library's order (the last saved first),
  // each { title, readAt } (readAt 0 for a title never opened); the answer is a list of their
  // positions. A sort keeps the library's order among equals.
  function order(items, sort) {
    const positions = items.map((_, i) => i);
    if (sort === 'read') positions.sort((a, b) => items[b].readAt - items[a].readAt);
    else if (sort === 'title') positions.sort((a, b) => collator.compare(items[a].title, items[b].title));
    return positions;
  }

  // Which titles a filter keeps: opened and not read to the end, never opened, a stopped download.
  function keeps(filter, item) {
    if (filter === 'reading') return item.started && !item.readToEnd;
    if (filter === 'unread') return !item.started;
    if (filter === 'stopped') return item.stopped;
    return true;
  }

  return { SORTS, FILTERS, fold, matcher, order, keeps };
})();
