import { boot } from './shell/boot';
import './index.css';

boot(document.getElementById('root')!);
