// Plain decimals ("5300.25", "1781481600000", "-3") read digit by digit, without cutting the
// field out of its text: a mantissa of at most 15 digits over an exact power of ten rounds once,
// so the result equals Number()'s.

const POW10 = Array.from({ length: 16 }, (_, k) => 10 ** k);

/** The value of text[from, to) when it is a plain decimal; undefined for anything else (an
 *  exponent, a blank, a longer mantissa), which callers read their own way. */
export function plainDecimal(text: string, from: number, to: number): number | undefined {
  let i = from;
  const negative = i < to && text.charCodeAt(i) === 45;
  if (negative) i++;
  let mantissa = 0;
  let digits = 0;
  let fraction = 0;
  let c = 0;
  for (; i < to; i++) {
    c = text.charCodeAt(i);
    if (c < 48 || c > 57) break;
    mantissa = mantissa * 10 + (c - 48);
    digits++;
  }
  if (i < to && c === 46) {
    for (i++; i < to; i++) {
      c = text.charCodeAt(i);
      if (c < 48 || c > 57) break;
      mantissa = mantissa * 10 + (c - 48);
      digits++;
      fraction++;
    }
  }
  if (i !== to || digits === 0 || digits > 15) return undefined;
  const value = fraction ? mantissa / POW10[fraction] : mantissa;
  return negative ? -value : value;
}
