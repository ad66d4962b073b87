import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// Reads a file of the front end's sources, relative to web/.
export function webFile(path: string): string {
  return readFileSync(resolve(__dirname, '..', path), 'utf8');
}
