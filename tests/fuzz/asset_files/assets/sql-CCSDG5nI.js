export const conf = { comments: { lineComment: "--" } };
